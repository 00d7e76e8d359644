#include "service/tests/service_process.h"

#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "service/crypto.h"

extern char** environ;

namespace norvale::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "norvale-service-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

namespace {

std::vector<std::string> environment_with(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string key = entry.substr(0, entry.find('='));
    if (extra.count(key) || key == "NORVALE_OWNER_PASSWORD" || key == "NORVALE_TOKEN_TTL_SECONDS") {
      continue;
    }
    out.push_back(entry);
  }
  for (const auto& [key, value] : extra) {
    if (!value.empty()) out.push_back(key + "=" + value);
  }
  return out;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            int* out_fd) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (rc != 0) {
    close(pipe_fds[0]);
    throw std::runtime_error("cannot start " + args[0]);
  }
  *out_fd = pipe_fds[0];
  return pid;
}

}  // namespace

ServiceProcess::ServiceProcess(const fs::path& data_dir, std::map<std::string, std::string> env) {
  if (!env.count("NORVALE_OWNER_PASSWORD")) env["NORVALE_OWNER_PASSWORD"] = kOwnerPassword;
  int fd = -1;
  pid_ = spawn({NORVALE_SERVICE_BIN, "--port", "0", "--data", data_dir.string()},
               environment_with(env), &fd);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const std::string marker = "listening on http://127.0.0.1:";
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    output_.append(buffer, static_cast<size_t>(n));
    auto at = output_.find(marker);
    if (at != std::string::npos && output_.find('\n', at) != std::string::npos) {
      port_ = std::atoi(output_.c_str() + at + marker.size());
      break;
    }
  }
  // The pipe is left open but unread: the service prints nothing more in normal running.
  close(fd);
  if (port_ == 0) {
    kill9();
    throw std::runtime_error("the data service did not start: " + output_);
  }
}

ServiceProcess::~ServiceProcess() {
  stop();
}

void ServiceProcess::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void ServiceProcess::kill9() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

int run_binary(const std::vector<std::string>& args, std::string* output) {
  std::vector<std::string> full = {NORVALE_SERVICE_BIN};
  full.insert(full.end(), args.begin(), args.end());
  int fd = -1;
  pid_t pid = spawn(full, environment_with({}), &fd);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Reply Client::send(const std::string& method, const std::string& path,
                   const std::string& body) const {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(30, 0);
  httplib::Headers headers;
  if (!token_.empty()) headers.emplace("Authorization", "Bearer " + token_);
  httplib::Result result(nullptr, httplib::Error::Unknown);
  if (method == "GET") {
    result = client.Get(path, headers);
  } else if (method == "POST") {
    result = client.Post(path, headers, body, "application/json");
  } else if (method == "PUT") {
    result = client.Put(path, headers, body, "application/json");
  } else {
    result = client.Delete(path, headers);
  }
  Reply reply;
  if (!result) return reply;
  reply.status = result->status;
  reply.body = result->body;
  reply.json = Json::parse(result->body, nullptr, false);
  return reply;
}

Reply Client::get(const std::string& path) const {
  return send("GET", path, "");
}
Reply Client::post(const std::string& path, const Json& body) const {
  return send("POST", path, body.dump());
}
Reply Client::post_raw(const std::string& path, const std::string& body) const {
  return send("POST", path, body);
}
Reply Client::put(const std::string& path, const Json& body) const {
  return send("PUT", path, body.dump());
}
Reply Client::del(const std::string& path) const {
  return send("DELETE", path, "");
}

std::string sign_in(int port, const std::string& username, const std::string& password) {
  Reply reply =
      Client(port).post("/api/auth/login", {{"username", username}, {"password", password}});
  if (reply.status != 200 || !reply.json.is_object() || reply.json.value("ok", false) != true) {
    return "";
  }
  return reply.json.value("token", "");
}

std::string password_hash(const std::string& password) {
  return sha256_hex(password);
}

}  // namespace norvale::testing
