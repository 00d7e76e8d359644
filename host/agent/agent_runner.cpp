#include "host/agent/agent_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "host/agent/workdir.h"
#include "host/platform/paths.h"
#include "host/platform/text.h"

namespace norvale {
namespace fs = std::filesystem;

namespace {

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// The program's path as the child is to run it: absolute, since the child may start in another
// working folder and a bare name would be looked up in PATH.
std::string program_path(const fs::path& location) {
  std::error_code ec;
  fs::path absolute = fs::absolute(location, ec);
  return ec ? location.string() : absolute.string();
}

fs::path package_entry(const fs::path& location) {
  return fs::path(program_path(location)).parent_path() / "node_modules" / "@deepseek-ai" / "dsh" /
         "lib" / "bin.js";
}

// Why the agent program could not be started: a program found nowhere is named in Chinese;
// anything else keeps the system's reason.
std::string start_error(const std::optional<fs::path>& location, const std::string& reason) {
  return location ? reason : std::string(kAgentMissing);
}

void send_chunk(const ChunkSink& sink, const std::string& id, const char* kind,
                const std::string& text) {
  if (!sink) return;
  try {
    sink(nlohmann::json{{"id", id}, {"kind", kind}, {"text", text}});
  } catch (...) {
    // A page that cannot take the event does not stop the run.
  }
}

std::string exit_text(const ExitStatus& status) {
  if (status.signaled) return "进程被信号 " + std::to_string(status.code) + " 终止";
  return "进程退出码: " + std::to_string(status.code);
}

// Lets the waiting side stop reader threads that are blocked on a pipe.
class StopSignal {
 public:
  StopSignal() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      read_.reset(fds[0]);
      write_.reset(fds[1]);
    }
  }
  int fd() const { return read_.get(); }
  void raise() {
    if (write_.valid()) {
      const char byte = 1;
      (void)!::write(write_.get(), &byte, 1);
    }
  }

 private:
  UniqueFd read_;
  UniqueFd write_;
};

// Reads a pipe to its end (or until stopped) and hands over each line without its line feed.
void read_lines(int fd, int stop_fd, const std::function<void(std::string_view)>& on_line) {
  std::string line;
  char buffer[8192];
  bool draining = false;
  while (true) {
    if (!draining) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
      const int ready = ::poll(fds, stop_fd >= 0 ? 2 : 1, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[0].revents == 0 && fds[1].revents != 0) {
        // Stopped while something still holds the pipe open: take what is already written,
        // without waiting for more.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        draining = true;
      }
    }
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') {
        on_line(line);
        line.clear();
      } else {
        line.push_back(buffer[i]);
      }
    }
  }
  if (!line.empty()) on_line(line);
}

// Counts finished reader threads so that the waiting side can wait with a limit.
class Finished {
 public:
  void one_done() {
    std::lock_guard lock(mutex_);
    ++done_;
    cv_.notify_all();
  }
  bool wait_for(int count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return done_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int done_ = 0;
};

}  // namespace

std::string decode_output_line(std::string_view bytes) {
  std::string text;
  if (is_valid_utf8(bytes)) {
    text.assign(bytes);
  } else {
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
        text.push_back('?');
        ++i;  // the byte after it goes too
      } else {
        text.push_back(bytes[i]);
      }
    }
  }
  while (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

std::optional<fs::path> locate_agent() {
  if (auto dsh_bin = env_var("DSH_BIN"); dsh_bin && !dsh_bin->empty()) {
    if (path_exists(*dsh_bin)) return fs::path(*dsh_bin);
  }
  std::vector<fs::path> candidates;
  if (auto appdata = env_var("APPDATA")) {
    candidates.push_back(fs::path(*appdata) / "npm" / "dsh.cmd");
    candidates.push_back(fs::path(*appdata) / "npm" / "dsh");
  }
  if (auto profile = env_var("USERPROFILE")) {
    candidates.push_back(fs::path(*profile) / "AppData" / "Roaming" / "npm" / "dsh.cmd");
    candidates.push_back(fs::path(*profile) / ".local" / "bin" / "dsh.exe");
  }
  for (const auto& candidate : candidates) {
    if (path_exists(candidate)) return candidate;
  }
  return find_in_path("dsh");
}

ProcessSpec agent_command(const std::optional<fs::path>& location, const std::string& task) {
  ProcessSpec spec;
  if (location) {
    const fs::path entry = package_entry(*location);
    if (path_exists(entry)) {
      spec.program = "node";
      spec.args = {entry.string(), "--profile", "headless", task};
      return spec;
    }
    spec.program = program_path(*location);
  } else {
    spec.program = "dsh";
  }
  spec.args = {"--profile", "headless", task};
  return spec;
}

nlohmann::ordered_json agent_ping(std::chrono::milliseconds time_limit) {
  const auto location = locate_agent();
  nlohmann::ordered_json answer;
  answer["ok"] = false;
  answer["path"] = location ? nlohmann::ordered_json(utf8_lossy(location->string())) : nullptr;

  ProcessSpec spec;
  spec.program = location ? program_path(*location) : "dsh";
  spec.args = {"--version"};
  auto run = run_and_capture(spec, time_limit);
  if (!run) {
    answer["error"] = start_error(location, run.error());
    return answer;
  }
  const CapturedRun& result = run.value();
  if (!result.status.success()) {
    answer["error"] = result.status.signaled ? exit_text(result.status)
                                             : "退出码 " + std::to_string(result.status.code);
    // The first 300 characters, not bytes.
    const std::string err = utf8_lossy(result.err);
    size_t end = 0;
    for (int chars = 0; end < err.size() && chars < 300; ++chars) {
      ++end;
      while (end < err.size() && (static_cast<unsigned char>(err[end]) & 0xC0) == 0x80) ++end;
    }
    answer["stderr"] = err.substr(0, end);
    return answer;
  }
  answer["ok"] = true;
  answer["version"] = std::string(trim_whitespace(utf8_lossy(result.out)));
  return answer;
}

Result<std::string> run_agent(const AgentRunRequest& request, const ChunkSink& sink,
                              const AgentRunOptions& options) {
  using R = Result<std::string>;
  // Refused before anything starts: a relative folder would be looked up from wherever the host
  // happened to be started.
  if (request.workdir) {
    if (auto problem = unusable_agent_workdir(*request.workdir)) return R::failure(*problem);
  }
  const auto location = locate_agent();
  ProcessSpec spec = agent_command(location, request.task);
  spec.env = {{"PYTHONIOENCODING", "utf-8"}, {"NODE_OPTIONS", "--no-warnings"}};
  if (request.workdir) spec.workdir = fs::path(*request.workdir);

  auto started = ChildProcess::start(spec);
  if (!started) {
    // A working folder that is not there fails the start with the same "no such file" as a
    // missing program; say which it was.
    if (request.workdir && !path_exists(*request.workdir)) {
      return R::failure("无法启动 agent: 工作目录不存在: " + *request.workdir);
    }
    return R::failure("无法启动 agent: " + start_error(location, started.error()));
  }
  ChildProcess child = std::move(started).value();
  UniqueFd out = child.take_stdout();
  if (!out.valid()) return R::failure("无法读取 stdout");
  UniqueFd err = child.take_stderr();
  if (!err.valid()) return R::failure("无法读取 stderr");

  StopSignal stop;
  Finished finished;
  std::string collected;
  auto emit = [&](const char* kind, std::string_view bytes, std::string* into) {
    std::string line = decode_output_line(bytes);
    if (is_blank(line)) return;
    send_chunk(sink, request.id, kind, line);
    if (into) {
      into->append(line);
      into->push_back('\n');
    }
  };
  std::thread out_reader([&] {
    read_lines(out.get(), stop.fd(), [&](std::string_view b) { emit("stdout", b, &collected); });
    finished.one_done();
  });
  std::thread err_reader([&] {
    read_lines(err.get(), stop.fd(), [&](std::string_view b) { emit("stderr", b, nullptr); });
    finished.one_done();
  });

  std::optional<ExitStatus> status;
  std::optional<std::string> failure;
  const auto began = std::chrono::steady_clock::now();
  while (true) {
    auto polled = child.try_wait();
    if (!polled) {
      failure = "等待进程失败: " + polled.error();
      break;
    }
    if (polled.value()) {
      status = polled.value();
      break;
    }
    if (std::chrono::steady_clock::now() - began > options.time_limit) {
      child.kill_group();
      failure = timeout_message(options.time_limit);
      break;
    }
    std::this_thread::sleep_for(options.poll_interval);
  }

  // Processes the agent left behind may still hold the pipes: give them a moment to finish
  // writing, then end them; a holder outside the group is cut off by closing our ends.
  if (!finished.wait_for(2, options.drain_grace)) {
    child.kill_group();
    if (!finished.wait_for(2, std::chrono::seconds(1))) stop.raise();
  }
  out_reader.join();
  err_reader.join();
  (void)child.wait();

  if (failure) {
    send_chunk(sink, request.id, "error", *failure);
    return R::failure(*failure);
  }
  if (status->success()) {
    send_chunk(sink, request.id, "done", "");
  } else {
    send_chunk(sink, request.id, "error", exit_text(*status));
  }
  return R::success(std::move(collected));
}

}  // namespace norvale
