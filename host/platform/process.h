// Child processes started from an argument vector (never through a shell), with their output
// piped to the host and their own process group so that everything they start can be ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/result.h"

namespace norvale {

// A file descriptor that is closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset(int fd = -1);
  // Gives up ownership without closing.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// The text of a system error number, as the system words it.
std::string system_error_text(int error_number);

struct ProcessSpec {
  // A path, or a bare name that is looked up in PATH.
  std::string program;
  std::vector<std::string> args;
  std::optional<std::filesystem::path> workdir;
  // Variables set (or, with nullopt, removed) on top of the host's own environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
};

struct ExitStatus {
  bool signaled = false;  // ended by a signal: `code` is the signal number
  int code = 0;

  bool success() const { return !signaled && code == 0; }
};

// A started child. Standard input is /dev/null; standard output and standard error are pipes
// that the caller takes. The child leads a new process group.
class ChildProcess {
 public:
  // Fails with the system's error text (a missing program or working folder included).
  static Result<ChildProcess> start(const ProcessSpec& spec);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Ends whatever is left of the process group and reaps the child.
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  UniqueFd take_stdout() { return std::move(stdout_); }
  UniqueFd take_stderr() { return std::move(stderr_); }

  // The exit status once the child has ended, nullopt while it runs; fails with the system's
  // error text. The child stays unreaped (so its group id cannot be reused) until wait().
  Result<std::optional<ExitStatus>> try_wait();
  // Blocks until the child has ended and reaps it.
  Result<ExitStatus> wait();
  // Sends SIGKILL to every process left in the child's group (errors are ignored).
  void kill_group();

 private:
  ChildProcess() = default;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::optional<ExitStatus> status_;
  UniqueFd stdout_;
  UniqueFd stderr_;
};

// Sends SIGKILL to the process group of every child started here and not yet reaped. Safe to
// call from a signal handler: a host that is being ended takes its agents with it.
void end_all_child_process_groups();

// The first executable regular file called `name` in the folders of PATH (empty entries, which
// would mean the current folder, are skipped).
std::optional<std::filesystem::path> find_in_path(std::string_view name);

struct CapturedRun {
  ExitStatus status;
  std::string out;  // raw bytes of standard output
  std::string err;  // raw bytes of standard error
};

// Runs a program to its end and collects both streams. Past `time_limit` the process group is
// ended and the run fails with "执行超时（{seconds}秒），已终止"; a start failure gives the
// system's error text.
Result<CapturedRun> run_and_capture(const ProcessSpec& spec, std::chrono::milliseconds time_limit);

// "执行超时（{seconds}秒），已终止" for a time limit.
std::string timeout_message(std::chrono::milliseconds time_limit);

}  // namespace norvale
