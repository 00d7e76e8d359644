/*
 * Starts child programs with posix_spawn, each leading its own process group, with stdin on
 * /dev/null and stdout and stderr on pipes handed to the caller. Each started group is recorded in
 * a fixed table of atomic slots, which an atexit hook and end_all_child_process_groups walk to
 * kill what is left. ChildProcess observes the end without reaping, through try_wait and the first
 * waitid in wait. Only then is the group unregistered and the zombie reaped, so a recorded group
 * id cannot belong to another process. run_and_capture ties these together with a poll loop
 * bounded by a deadline.
 */
#include "host/platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

// POSIX declares environ without a header; it is read to copy the host's variables into the
// child's environment.
extern char** environ;

namespace norvale {
namespace fs = std::filesystem;

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // The other side is emptied before adoption, so our old descriptor is closed and theirs kept,
  // with no descriptor closed twice.
  if (this != &other) reset(std::exchange(other.fd_, -1));
  return *this;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::string system_error_text(int error_number) {
  return std::system_category().message(error_number);
}

std::string timeout_message(std::chrono::milliseconds time_limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time_limit).count();
  // Whole seconds only: a limit of 1500 ms shows as 1 in the message.
  return "执行超时（" + std::to_string(seconds) + "秒），已终止";
}

namespace {

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Result<Pipe> make_pipe() {
  int fds[2];
  // O_CLOEXEC keeps both ends out of every spawned program; the spawn's dup2 actions give the
  // child its own copies on 1 and 2, which do not close on exec.
  if (::pipe2(fds, O_CLOEXEC) != 0) return Result<Pipe>::failure(system_error_text(errno));
  return Result<Pipe>::success(Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])});
}

// The host's environment with the requested variables set or removed, as "NAME=value" strings.
std::vector<std::string> child_environment(const ProcessSpec& spec) {
  // The map gives lookup by name, while order keeps the host's original order, with new names
  // appended at the end.
  std::map<std::string, std::string> vars;
  std::vector<std::string> order;
  // Entries without '=' or with an empty name are dropped, and a name repeated in environ keeps
  // its first value.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string name(text.substr(0, eq));
    if (vars.emplace(name, std::string(text.substr(eq + 1))).second) order.push_back(name);
  }
  for (const auto& [name, value] : spec.env) {
    if (value) {
      // insert_or_assign reports true only for a new name, so an overridden variable keeps its
      // original position.
      if (vars.insert_or_assign(name, *value).second) order.push_back(name);
    } else {
      vars.erase(name);
    }
  }
  std::vector<std::string> result;
  // A name erased from the map is still listed in order, but is skipped here because the lookup
  // fails.
  for (const auto& name : order) {
    auto it = vars.find(name);
    if (it != vars.end()) result.push_back(name + "=" + it->second);
  }
  return result;
}

// The process groups of children not yet reaped, so that a host that is itself being ended can
// end them too (their own group does not get the terminal's Ctrl-C). Lock-free: read from
// signal handlers.
constexpr size_t kGroupSlots = 64;
// A slot holding 0 is free; at most 64 groups are tracked at once, and a group started while all
// slots are taken is not recorded.
std::atomic<pid_t> live_groups[kGroupSlots];

void end_groups_at_exit() {
  end_all_child_process_groups();
}

void register_group(pid_t pgid) {
  // Children never outlive a host that exits while they run (a window closed mid-run, say).
  static std::once_flag at_exit;
  // call_once registers the exit hook a single time however many children start, from whatever
  // thread.
  std::call_once(at_exit, [] { std::atexit(end_groups_at_exit); });
  for (auto& slot : live_groups) {
    pid_t empty = 0;
    // compare_exchange claims a free slot atomically, so two registrations running at once never
    // take the same slot.
    if (slot.compare_exchange_strong(empty, pgid)) return;
  }
}

void unregister_group(pid_t pgid) {
  for (auto& slot : live_groups) {
    pid_t expected = pgid;
    // Only the slot holding this exact group id is cleared.
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

bool has_nul(const std::string& text) {
  return text.find('\0') != std::string::npos;
}

// RAII holders for the posix_spawn structures.
struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};
struct SpawnAttributes {
  posix_spawnattr_t attr;
  SpawnAttributes() { posix_spawnattr_init(&attr); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
};

// With CLD_EXITED, si_status is the exit code; with any other code (killed, dumped) it is the
// signal number.
ExitStatus status_from_siginfo(const siginfo_t& info) {
  ExitStatus status;
  if (info.si_code == CLD_EXITED) {
    status.code = info.si_status;
  } else {
    status.signaled = true;
    status.code = info.si_status;
  }
  return status;
}

}  // namespace

Result<ChildProcess> ChildProcess::start(const ProcessSpec& spec) {
  using R = Result<ChildProcess>;
  // An empty program name is reported as ENOENT, the same as a program that is not found.
  if (spec.program.empty()) return R::failure(system_error_text(ENOENT));
  // A NUL would cut the C string short, so such a program or argument is refused before spawning.
  if (has_nul(spec.program)) return R::failure(system_error_text(EINVAL));
  for (const auto& arg : spec.args) {
    if (has_nul(arg)) return R::failure("参数中含有空字符");
  }

  auto made_out = make_pipe();
  if (!made_out) return R::failure(made_out.error());
  auto made_err = make_pipe();
  if (!made_err) return R::failure(made_err.error());
  Pipe out = std::move(made_out).value();
  Pipe err = std::move(made_err).value();

  SpawnActions actions;
  // The child's stdin reads end of file at once instead of sharing the host's input.
  posix_spawn_file_actions_addopen(&actions.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions.actions, out.write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions.actions, err.write.get(), STDERR_FILENO);
  // The path is held in a named local so the pointer handed to the file actions stays valid
  // through the spawn.
  const std::string workdir = spec.workdir ? spec.workdir->string() : std::string();
  if (spec.workdir) posix_spawn_file_actions_addchdir_np(&actions.actions, workdir.c_str());

  SpawnAttributes attributes;
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  // These signals are reset to their default actions in the child and its mask is emptied, so any
  // ignoring or handling in the host does not carry over.
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD})
    sigaddset(&default_signals, sig);
  posix_spawnattr_setflags(&attributes.attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Group 0 makes the child lead a new group whose id equals its pid, which kill_group relies on
  // with kill(-pid_).
  posix_spawnattr_setpgroup(&attributes.attr, 0);
  posix_spawnattr_setsigmask(&attributes.attr, &no_signals);
  posix_spawnattr_setsigdefault(&attributes.attr, &default_signals);

  std::vector<std::string> env_strings = child_environment(spec);
  std::vector<char*> envp;
  // envp and argv point into env_strings and arg_strings, so those vectors must outlive the spawn
  // call.
  for (auto& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::vector<std::string> arg_strings;
  arg_strings.push_back(spec.program);
  arg_strings.insert(arg_strings.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv;
  for (auto& arg : arg_strings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // A bare name is searched in the host's PATH; anything with a slash is taken as a path.
  const bool search = spec.program.find('/') == std::string::npos;
  pid_t pid = -1;
  const int rc = search ? posix_spawnp(&pid, spec.program.c_str(), &actions.actions,
                                       &attributes.attr, argv.data(), envp.data())
                        : posix_spawn(&pid, spec.program.c_str(), &actions.actions,
                                      &attributes.attr, argv.data(), envp.data());
  // posix_spawn returns its error number instead of setting errno.
  if (rc != 0) return R::failure(system_error_text(rc));

  ChildProcess child;
  child.pid_ = pid;
  // The pipe write ends in out and err close when this function returns, so the host's read ends
  // see end of file once the child's side is closed.
  register_group(pid);
  child.stdout_ = std::move(out.read);
  child.stderr_ = std::move(err.read);
  return R::success(std::move(child));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      reaped_(other.reaped_),
      status_(other.status_),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

ChildProcess::~ChildProcess() {
  // A moved-from child has pid_ -1 and is left alone, as is one already reaped.
  if (pid_ <= 0 || reaped_) return;
  // The group is killed first so the wait below cannot block on a child that would otherwise keep
  // running.
  kill_group();
  (void)wait();
}

Result<std::optional<ExitStatus>> ChildProcess::try_wait() {
  using R = Result<std::optional<ExitStatus>>;
  // Once a status is known, the system is not asked again.
  if (status_) return R::success(status_);
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  // WNOWAIT leaves the child a zombie: its pid, and so its group id, stays reserved.
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno != EINTR) return R::failure(system_error_text(errno));
  }
  // With WNOHANG and no ended child, waitid leaves si_pid at the 0 set by the memset, so nullopt
  // means still running.
  if (info.si_pid == 0) return R::success(std::nullopt);
  status_ = status_from_siginfo(info);
  return R::success(status_);
}

Result<ExitStatus> ChildProcess::wait() {
  using R = Result<ExitStatus>;
  // reaped_ is set only after status_ has been filled below.
  if (reaped_) return R::success(*status_);
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  // Wait without reaping first, so the group stays registered for as long as it can run.
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) return R::failure(system_error_text(errno));
  }
  // Unregistered before reaping: once the zombie is gone its pid can be reused, and a kill through
  // this slot could reach an unrelated group.
  unregister_group(pid_);
  siginfo_t reaped;
  while (::waitid(P_PID, static_cast<id_t>(pid_), &reaped, WEXITED) != 0 && errno == EINTR) {
  }
  reaped_ = true;
  // A status already seen through try_wait is kept.
  if (!status_) status_ = status_from_siginfo(info);
  return R::success(*status_);
}

void ChildProcess::kill_group() {
  // The negative pid targets the whole group, including descendants still in it; after reaping
  // nothing is sent, since the id may by then belong to another group.
  if (pid_ > 0 && !reaped_) ::kill(-pid_, SIGKILL);
}

void end_all_child_process_groups() {
  for (auto& slot : live_groups) {
    // Only atomic loads and kill are used here, so the walk needs no lock.
    const pid_t pgid = slot.load();
    if (pgid > 0) ::kill(-pgid, SIGKILL);
  }
}

std::optional<fs::path> find_in_path(std::string_view name) {
  const char* path_var = std::getenv("PATH");
  // A name with a slash is a path, not a PATH lookup, the same rule ChildProcess::start uses.
  if (path_var == nullptr || name.empty() || name.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view rest(path_var);
  while (true) {
    const size_t colon = rest.find(':');
    // With no colon, substr takes the rest, so the last entry needs no trailing colon; e.g.
    // "/bin::/usr/bin" tries /bin, skips the empty middle entry, then tries /usr/bin.
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      fs::path candidate = fs::path(std::string(dir)) / std::string(name);
      struct stat st;
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

Result<CapturedRun> run_and_capture(const ProcessSpec& spec, std::chrono::milliseconds time_limit) {
  using R = Result<CapturedRun>;
  auto started = ChildProcess::start(spec);
  if (!started) return R::failure(started.error());
  ChildProcess child = std::move(started).value();
  // The read ends are taken so this loop owns them and can close each stream on its own.
  UniqueFd out = child.take_stdout();
  UniqueFd err = child.take_stderr();

  CapturedRun run;
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  bool timed_out = false;
  char buffer[8192];
  while (out.valid() || err.valid()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // For a 2000 ms limit, left turns negative once two seconds have passed, and the run counts as
    // timed out.
    if (left.count() < 0) {
      timed_out = true;
      break;
    }
    pollfd fds[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
    // Each poll waits at most 120 ms so the deadline and the child's end are rechecked regularly;
    // a stream already closed has fd -1, which poll ignores.
    const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 120)));
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 2 && ready > 0; ++i) {
      // revents also carries POLLHUP, so a closed pipe is read once more and yields 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      UniqueFd& fd = i == 0 ? out : err;
      std::string& sink = i == 0 ? run.out : run.err;
      const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
      if (n > 0) {
        sink.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fd.reset();
      }
    }
    // Stop reading once the program has ended and its output is drained, even when a process
    // it left behind still holds the pipes.
    if (ready == 0) {
      // try_wait only peeks, so the child stays a zombie and its group stays registered.
      auto status = child.try_wait();
      if (status && status.value()) break;
    }
  }
  if (timed_out) {
    child.kill_group();
    (void)child.wait();
    return R::failure(timeout_message(time_limit));
  }
  // Kills anything the program left running in its group before reaping it.
  child.kill_group();
  auto status = child.wait();
  if (!status) return R::failure(status.error());
  run.status = status.value();
  return R::success(std::move(run));
}

}  // namespace norvale
