// Test helpers: the real norvale-data-service binary started on a free loopback port with a
// fresh data folder, and a small JSON client for it.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace norvale::testing {

using Json = nlohmann::json;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class ServiceProcess {
 public:
  // Starts the binary with `--port 0 --data {data_dir}` and the given environment additions;
  // returns once it printed its listening line.
  ServiceProcess(const std::filesystem::path& data_dir,
                 std::map<std::string, std::string> env = {});
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Everything the service printed so far (read on, so that the pipe never fills up).
  std::string output() const;
  void stop();   // SIGTERM and wait
  void kill9();  // SIGKILL and wait

 private:
  void join_reader();

  pid_t pid_ = -1;
  int port_ = 0;
  int fd_ = -1;
  std::thread reader_;
  mutable std::mutex output_mutex_;
  std::string output_;
};

// Runs the binary with arguments to completion; answers its exit status.
int run_binary(const std::vector<std::string>& args, std::string* output = nullptr);

struct Reply {
  int status = 0;  // 0: no answer
  Json json;
  std::string body;
};

class Client {
 public:
  explicit Client(int port, std::string token = "") : port_(port), token_(std::move(token)) {}
  Reply get(const std::string& path) const;
  Reply post(const std::string& path, const Json& body) const;
  Reply post_raw(const std::string& path, const std::string& body) const;
  Reply put(const std::string& path, const Json& body) const;
  Reply del(const std::string& path) const;
  Reply send(const std::string& method, const std::string& path, const std::string& body) const;
  void set_token(std::string token) { token_ = std::move(token); }

 private:
  int port_;
  std::string token_;
};

// Signs in and answers the token ("" on failure).
std::string sign_in(int port, const std::string& username, const std::string& password);
std::string password_hash(const std::string& password);

constexpr const char* kOwnerPassword = "owner-secret-1";

// ---- a fixture with users ----

// The user a test adds: its id ("u_" + username when empty) and its store (left out when
// empty). Its display name is "名字" + username, its password "user-pass".
struct NewUser {
  std::string id{};
  std::string store = "s1";
};

// The service on a fresh data folder, the owner signed in and the built-in roles seeded (by
// start()); users added as the owner and signed in once each by as().
class ServiceWithUsers : public ::testing::Test {
 protected:
  void start(std::map<std::string, std::string> env = {});
  // Stops the service and starts it again on the same data folder; the owner signs in anew.
  void restart();
  // A role with these rights, made by the owner; answers its id.
  std::string custom_role(const std::string& name, const Json& perms);
  void add_user(const std::string& username, const std::string& role, const NewUser& user = {});
  // A client signed in as the user ("admin": the owner).
  Client as(const std::string& username);

  TempDir dir;
  std::unique_ptr<ServiceProcess> service;
  Client owner{0};

 private:
  std::map<std::string, std::string> env_;
  std::map<std::string, Client> clients_;
};

// ---- downloads ----

struct Download {
  int status = 0;
  std::string body, type, disposition;
};

// A GET over a plain socket, so that header values are seen exactly as sent (cpp-httplib's
// client percent-decodes them).
Download download(int port, const std::string& token, const std::string& path);

// One member of a zip file (an .xlsx) as text; empty when it is not there.
std::string zip_member(const std::filesystem::path& file, const std::string& member);

// The cells of one sheet of an .xlsx, by reference ("A1", "D3"): shared strings resolved to
// their text, numbers as written.
std::map<std::string, std::string> sheet_cells(const std::filesystem::path& file, int sheet);

}  // namespace norvale::testing
