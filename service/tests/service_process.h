// Test helpers: the real norvale-data-service binary started on a free loopback port with a
// fresh data folder, and a small JSON client for it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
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
  const std::string& output() const { return output_; }
  void stop();   // SIGTERM and wait
  void kill9();  // SIGKILL and wait

 private:
  pid_t pid_ = -1;
  int port_ = 0;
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

}  // namespace norvale::testing
