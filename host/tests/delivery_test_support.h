// Helpers for the host core's tests: a scratch folder, environment overrides, a raw TCP server on
// 127.0.0.1 that answers each request with exactly the bytes a case needs, and a raw client.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace norvale::testing {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed at the end of the test.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "norvale-test-XXXXXX").string();
    path_ = fs::path(::mkdtemp(pattern.data()));
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& rest) const { return path_ / rest; }

 private:
  fs::path path_;
};

// Sets or unsets environment variables for one test and puts the old values back afterwards.
class EnvOverride {
 public:
  EnvOverride() = default;
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;
  ~EnvOverride() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }
  void set(const std::string& name, const std::string& value) {
    save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    save(name);
    ::unsetenv(name.c_str());
  }

 private:
  void save(const std::string& name) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Runs the test in another working folder and returns to the old one afterwards.
class WorkingFolder {
 public:
  explicit WorkingFolder(const fs::path& folder) : old_(fs::current_path()) {
    fs::create_directories(folder);
    fs::current_path(folder);
  }
  ~WorkingFolder() {
    std::error_code ec;
    fs::current_path(old_, ec);
  }

 private:
  fs::path old_;
};

inline std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_all(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The names in a folder, sorted; none when it does not exist.
inline std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The SHA-256 digest of the bytes in lower-case hexadecimal.
inline std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

// A self-signed certificate for a TLS test server, written as PEM files into `folder`.
class TestCertificate {
 public:
  TestCertificate(const fs::path& folder, const std::string& subject_alt_names) {
    key_ = EVP_EC_gen("P-256");
    cert_ = X509_new();
    X509_set_version(cert_, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert_), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert_), 3600);
    X509_set_pubkey(cert_, key_);
    const int number = ++counter();
    const std::string common_name = "norvale test " + std::to_string(number);
    X509_NAME* name = X509_get_subject_name(cert_);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(cert_, name);
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, cert_, cert_, nullptr, nullptr, 0);
    X509_EXTENSION* san =
        X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, subject_alt_names.c_str());
    X509_add_ext(cert_, san, -1);
    X509_EXTENSION_free(san);
    X509_sign(cert_, key_, EVP_sha256());
    cert_file_ = folder / ("cert-" + std::to_string(number) + ".pem");
    FILE* f = std::fopen(cert_file_.c_str(), "w");
    PEM_write_X509(f, cert_);
    std::fclose(f);
  }
  ~TestCertificate() {
    X509_free(cert_);
    EVP_PKEY_free(key_);
  }
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;

  const fs::path& cert_file() const { return cert_file_; }
  X509* cert() const { return cert_; }
  EVP_PKEY* key() const { return key_; }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  EVP_PKEY* key_ = nullptr;
  X509* cert_ = nullptr;
  fs::path cert_file_;
};

// What the raw server does for one request.
struct RawReply {
  std::string bytes;   // sent as they are
  bool stall = false;  // send nothing and keep the connection open until the server stops
  // Above zero: `bytes` go out one byte at a time with this pause before each.
  int trickle_ms = 0;
  // After `bytes`, this many more bytes ('x') or until the client hangs up.
  size_t filler = 0;
  static RawReply http(int status, const std::string& body, const std::string& reason = "OK") {
    return {"HTTP/1.1 " + std::to_string(status) + " " + reason +
            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
  }
};

// A TCP server on 127.0.0.1 (system-chosen port), speaking TLS when given a certificate. Each
// connection's request head is read and recorded; the reply for its target comes from `routes`,
// or a 404 when there is none.
class RawHttpServer {
 public:
  explicit RawHttpServer(const TestCertificate* tls = nullptr) {
    if (tls != nullptr) {
      ctx_ = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate(ctx_, tls->cert());
      SSL_CTX_use_PrivateKey(ctx_, tls->key());
    }
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawHttpServer() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
    for (int fd : stalled_) ::close(fd);
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
  }

  uint16_t port() const { return port_; }
  // Forgets every route and every request seen so far.
  void reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_.clear();
    requests_.clear();
  }
  void route(const std::string& target, RawReply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[target] = std::move(reply);
  }
  std::vector<std::string> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  // The requests once at least `count` connections have been handled (or after ten seconds).
  std::vector<std::string> requests_after(size_t count) const {
    for (int i = 0; i < 1000 && requests().size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return requests();
  }
  // The targets asked for, in order.
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : requests()) {
      const size_t a = r.find(' ');
      const size_t b = r.find(' ', a + 1);
      out.push_back(r.substr(a + 1, b - a - 1));
    }
    return out;
  }

 private:
  void serve() {
    // A client that hangs up early must not end the test program with SIGPIPE.
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, nullptr);
    for (;;) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      SSL* ssl = nullptr;
      if (ctx_ != nullptr) {
        ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, client);
        if (SSL_accept(ssl) != 1) {
          SSL_free(ssl);
          ::close(client);
          std::lock_guard<std::mutex> lock(mutex_);
          requests_.push_back("<no TLS handshake>");
          continue;
        }
      }
      const auto receive = [&](char* buffer, size_t size) -> ssize_t {
        if (ssl != nullptr) return SSL_read(ssl, buffer, static_cast<int>(size));
        return ::recv(client, buffer, size, 0);
      };
      const auto send = [&](const char* data, size_t size) -> ssize_t {
        if (ssl != nullptr) return SSL_write(ssl, data, static_cast<int>(size));
        return ::send(client, data, size, MSG_NOSIGNAL);
      };
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = receive(buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      RawReply reply = RawReply::http(404, "not here", "Not Found");
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        const size_t a = request.find(' ');
        const size_t b = request.find(' ', a + 1);
        if (a != std::string::npos && b != std::string::npos) {
          auto it = routes_.find(request.substr(a + 1, b - a - 1));
          if (it != routes_.end()) reply = it->second;
        }
      }
      if (reply.stall) {
        if (ssl != nullptr) SSL_free(ssl);
        stalled_.push_back(client);
        continue;
      }
      size_t sent = 0;
      bool open = true;
      while (open && sent < reply.bytes.size() && !stopping_) {
        size_t size = reply.bytes.size() - sent;
        if (reply.trickle_ms > 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(reply.trickle_ms));
          size = 1;
        }
        const ssize_t n = send(reply.bytes.data() + sent, size);
        open = n > 0;
        if (open) sent += static_cast<size_t>(n);
      }
      const std::string block(64 * 1024, 'x');
      for (size_t filled = 0; open && filled < reply.filler && !stopping_;) {
        const ssize_t n = send(block.data(), std::min(block.size(), reply.filler - filled));
        open = n > 0;
        if (open) filled += static_cast<size_t>(n);
      }
      if (ssl != nullptr) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
      }
      ::close(client);
    }
  }

  SSL_CTX* ctx_ = nullptr;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, RawReply> routes_;
  std::vector<std::string> requests_;
  std::vector<int> stalled_;
};

// A port on 127.0.0.1 that refuses connections: bound, never listened on, so no one else
// can take it while the test runs.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~RefusingPort() { ::close(fd_); }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Opens a connection to 127.0.0.1:port with a receive limit; -1 when it cannot connect.
inline int connect_loopback(uint16_t port, int receive_timeout_seconds = 10) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval tv{};
  tv.tv_sec = receive_timeout_seconds;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads until the peer closes (or the receive limit passes); answers what arrived.
inline std::string read_until_close(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

// Sends `request` as it is and answers everything the server sends back before closing.
inline std::string exchange(uint16_t port, const std::string& request) {
  const int fd = connect_loopback(port);
  if (fd < 0) return "<connect failed>";
  if (!request.empty()) ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer = read_until_close(fd);
  ::close(fd);
  return answer;
}

}  // namespace norvale::testing
