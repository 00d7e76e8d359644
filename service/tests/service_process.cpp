/*
 * Starts the service binary as a child process whose stdout and stderr share one pipe, waits for
 * its listening line to learn the port, then keeps draining that pipe on a thread until the child
 * ends. Client sends one JSON request per call through cpp-httplib with an optional bearer token.
 * ServiceWithUsers builds on these: restart() spawns the process and signs the owner in, start()
 * also seeds the roles, and as() caches one signed-in Client per user until the next restart.
 * download() speaks raw HTTP over a socket, and zip_member() and sheet_cells() read .xlsx contents
 * through the unzip tool and regular expressions.
 */
#include "service/tests/service_process.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "service/crypto.h"

// The parent's own environment, which environment_with copies as the child's base.
extern char** environ;

namespace norvale::testing {

namespace fs = std::filesystem;

// mkdtemp replaces the trailing XXXXXX in place and creates the directory, so the pattern string
// becomes the real path; on failure it throws before path_ is set.
TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "norvale-service-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// Removes the whole tree; errors land in ec, so the destructor never throws.
TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

namespace {

// The child gets the parent's entries minus every key named in extra and minus the two NORVALE_
// variables, then extra's own entries. An empty value in extra drops the key instead of setting it
// empty, e.g. {"TZ", ""} removes an inherited TZ. Because the two NORVALE_ variables are always
// stripped from the parent, the child only sees them when extra supplies them.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    // An entry without '=' makes find return npos, so the whole entry is taken as the key.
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

// posix_spawn runs args[0] as a path with both stdout and stderr duplicated onto the pipe's write
// end; the caller receives the read end through out_fd and must close it.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            int* out_fd) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  // The child drops its copy of the read end, so it holds only the write end.
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::vector<char*> argv, envp;
  // posix_spawn wants non-const char* arrays; the pointers stay valid because args and env outlive
  // the call.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its copy of the write end so that read() returns 0 once the child's copy
  // closes; otherwise every reader here would block forever.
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
    // The 200 ms poll lets the deadline be checked again while the child is silent; a poll error
    // simply loops.
    if (poll(&p, 1, 200) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    // End of file or a read error before the marker leaves port_ at 0, which leads to the failure
    // path below.
    if (n <= 0) break;
    output_.append(buffer, static_cast<size_t>(n));
    auto at = output_.find(marker);
    // Waiting for the newline after the marker keeps atoi from seeing only part of the port's
    // digits when the line arrives in pieces.
    if (at != std::string::npos && output_.find('\n', at) != std::string::npos) {
      port_ = std::atoi(output_.c_str() + at + marker.size());
      break;
    }
  }
  // fd_ is still -1 here, so join_reader inside kill9 closes nothing and the descriptor is closed
  // once, explicitly.
  if (port_ == 0) {
    close(fd);
    kill9();
    throw std::runtime_error("the data service did not start: " + output_);
  }
  // The rest of the output (the sign-in log, for one) is read on until the process ends.
  fd_ = fd;
  // The thread appends until end of file, under the mutex that output() also takes. join_reader
  // joins it before closing fd_, so the descriptor stays open for as long as read() can run.
  reader_ = std::thread([this] {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
      std::lock_guard<std::mutex> hold(output_mutex_);
      output_.append(buffer, static_cast<size_t>(n));
    }
  });
}

// Returns a copy made under the lock, since the reader thread may be appending.
std::string ServiceProcess::output() const {
  std::lock_guard<std::mutex> hold(output_mutex_);
  return output_;
}

// Joining comes before closing, so the thread never reads from a closed or reused descriptor.
void ServiceProcess::join_reader() {
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

ServiceProcess::~ServiceProcess() {
  stop();
}

// pid_ <= 0 makes a repeated call a no-op. The child is signalled and reaped before the reader is
// joined; the reader ends at end of file, once the child's end of the pipe is closed.
void ServiceProcess::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  join_reader();
}

// The same sequence as stop(), but with SIGKILL, which the child cannot catch or delay.
void ServiceProcess::kill9() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  join_reader();
}

// Runs the binary with no environment additions and reads all its output to end of file before
// waiting on it, so a talkative child cannot block on a full pipe. It answers the exit code, or -1
// when a signal ended the child; the text is copied out only when output is non-null.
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
  // A placeholder Result, replaced in the branch that matches the method.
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
  // With exceptions disabled, a body that is not JSON gives a discarded value instead of throwing.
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

// The request carries no token. The answer is "" unless the status is 200, the body is an object
// and its ok is exactly true; a missing token key also gives "".
std::string sign_in(int port, const std::string& username, const std::string& password) {
  Reply reply =
      Client(port).post("/api/auth/login", {{"username", username}, {"password", password}});
  if (reply.status != 200 || !reply.json.is_object() || reply.json.value("ok", false) != true) {
    return "";
  }
  return reply.json.value("token", "");
}

// Uses the same sha256_hex helper the service includes, so the result can be sent directly as a
// user's passwordHash.
std::string password_hash(const std::string& password) {
  return sha256_hex(password);
}

// env is kept for later restarts. ASSERT_EQ inside a void helper returns only from start, so
// callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test.
void ServiceWithUsers::start(std::map<std::string, std::string> env) {
  env_ = std::move(env);
  restart();
  ASSERT_EQ(owner.post("/api/seed/roles", Json::object()).json["ok"], true);
}

// Resetting first stops the old process (SIGTERM, then wait) before a new one opens the same data
// folder. Cached clients carry the old port and tokens, so they are dropped. If sign-in fails,
// owner holds an empty token.
void ServiceWithUsers::restart() {
  service.reset();
  clients_.clear();
  service = std::make_unique<ServiceProcess>(dir.path(), env_);
  owner = Client(service->port(), sign_in(service->port(), "admin", kOwnerPassword));
}

// Answers "" when the service refuses; EXPECT keeps the test running so the refusal shows up in
// later checks.
std::string ServiceWithUsers::custom_role(const std::string& name, const Json& perms) {
  Reply role = owner.post("/api/roles", {{"name", name}, {"desc", ""}, {"perms", perms}});
  EXPECT_EQ(role.json["ok"], true) << role.body;
  return role.json.value("id", "");
}

// Every added user gets the password "user-pass", which as() relies on when it signs in. The id
// defaults to "u_" + username, and store goes into the body only when non-empty (NewUser defaults
// it to "s1").
void ServiceWithUsers::add_user(const std::string& username, const std::string& role,
                                const NewUser& user) {
  Json body = {{"id", user.id.empty() ? "u_" + username : user.id},
               {"username", username},
               {"name", "名字" + username},
               {"role", role},
               {"enabled", true},
               {"passwordHash", password_hash("user-pass")}};
  if (!user.store.empty()) body["store"] = user.store;
  Reply reply = owner.post("/api/users", body);
  ASSERT_EQ(reply.json["ok"], true) << reply.body;
}

// "admin" maps to the owner client without a new sign-in. Every other user signs in once and is
// cached until restart(); a failed sign-in is cached too, with an empty token.
Client ServiceWithUsers::as(const std::string& username) {
  if (username == "admin") return owner;
  auto found = clients_.find(username);
  if (found != clients_.end()) return found->second;
  Client client(service->port(), sign_in(service->port(), username, "user-pass"));
  clients_.emplace(username, client);
  return client;
}

// Sends a raw HTTP/1.1 request with Connection: close and reads until the server closes. Any
// socket failure, or an answer without the blank line ending the header, yields status 0. The body
// is every byte after that blank line, exactly as received.
Download download(int port, const std::string& token, const std::string& path) {
  Download out;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return out;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return out;
  }
  std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!token.empty()) request += "Authorization: Bearer " + token + "\r\n";
  request += "\r\n";
  // A short write counts as failure; nothing is retried.
  if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    close(fd);
    return out;
  }
  std::string answer;
  char buffer[8192];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<size_t>(n));
  close(fd);
  size_t head_end = answer.find("\r\n\r\n");
  if (head_end == std::string::npos) return out;
  std::istringstream head(answer.substr(0, head_end));
  std::string line;
  std::getline(head, line);
  // For a status line "HTTP/1.1 200 OK", atoi reads the text after the first space and stops at
  // the next space, giving 200.
  out.status = std::atoi(line.substr(line.find(' ') + 1).c_str());
  while (std::getline(head, line)) {
    // getline splits on '\n' only, so each header line's trailing '\r' is removed here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon), value = line.substr(colon + 1);
    // Only leading spaces are trimmed from the value. Names are lowercased so matching ignores
    // case, and a repeated header keeps its last value.
    value.erase(0, value.find_first_not_of(' '));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "content-type") out.type = value;
    if (name == "content-disposition") out.disposition = value;
  }
  out.body = answer.substr(head_end + 4);
  return out;
}

// The path and member are put in single quotes for the shell, and stderr is discarded, so a
// missing member or file gives "". A popen failure also gives "".
std::string zip_member(const std::filesystem::path& file, const std::string& member) {
  std::string command = "unzip -p '" + file.string() + "' '" + member + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Only shared strings written as a single plain <si><t>…</t></si> are collected, in document
// order; a cell's shared index refers to this order.
std::map<std::string, std::string> sheet_cells(const std::filesystem::path& file, int sheet) {
  std::vector<std::string> strings;
  const std::string shared = zip_member(file, "xl/sharedStrings.xml");
  const std::regex item(R"re(<si><t(?: [^>]*)?>([^<]*)</t></si>)re");
  for (auto it = std::sregex_iterator(shared.begin(), shared.end(), item);
       it != std::sregex_iterator(); ++it) {
    strings.push_back((*it)[1].str());
  }
  std::map<std::string, std::string> cells;
  const std::string xml = zip_member(file, "xl/worksheets/sheet" + std::to_string(sheet) + ".xml");
  // Matches cells that have a <v> value; cells without one do not appear in the map. With t="s"
  // the value is a shared-string index, e.g. <c r="B2" t="s"><v>3</v></c> becomes strings[3], and
  // an index past the end becomes "". Other values stay as written.
  const std::regex cell(R"re(<c r="([A-Z]+[0-9]+)"([^>]*)><v>([^<]*)</v></c>)re");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), cell); it != std::sregex_iterator();
       ++it) {
    std::string value = (*it)[3].str();
    if ((*it)[2].str().find("t=\"s\"") != std::string::npos) {
      // stoul throws if a shared-string cell's value is not a number.
      size_t index = std::stoul(value);
      value = index < strings.size() ? strings[index] : "";
    }
    cells[(*it)[1].str()] = value;
  }
  return cells;
}

}  // namespace norvale::testing
