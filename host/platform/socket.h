// TCP sockets for the host (POSIX back end): a client connection with time limits and a listener
// on the loopback interface. Errors are the system's own message texts; callers add the context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/result.h"

namespace norvale {

// An open TCP connection; closed when destroyed.
class TcpSocket {
 public:
  TcpSocket() = default;
  explicit TcpSocket(int fd) : fd_(fd) {}
  TcpSocket(TcpSocket&& other) noexcept : fd_(other.release()) {}
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;
  ~TcpSocket() { close(); }

  bool is_open() const { return fd_ >= 0; }
  int native_handle() const { return fd_; }
  int release();
  void close();

  // Sets the read and write time limits; answers false when the system refuses.
  bool set_timeouts(int seconds);
  // Sends every byte (a peer that went away is an error, never a signal).
  Result<size_t> send_all(std::string_view bytes);
  // Receives up to `capacity` bytes; 0 means the peer closed the connection.
  Result<size_t> receive(char* buffer, size_t capacity);

 private:
  int fd_ = -1;
};

// The first address the system's resolver gives for host and port, ready to connect to.
struct ResolvedAddress {
  int family = 0;
  std::string bytes;  // the raw sockaddr
};

// nullopt inside a success means that the resolver answered no address at all.
Result<std::optional<ResolvedAddress>> resolve_first(const std::string& host, uint16_t port);

// Connects, waiting at most `timeout_seconds` (a value below 1 waits for the system's own limit).
Result<TcpSocket> connect_with_timeout(const ResolvedAddress& address, int timeout_seconds);

// A listening socket on 127.0.0.1; closed when destroyed.
class TcpListener {
 public:
  TcpListener() = default;
  TcpListener(TcpListener&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  TcpListener& operator=(TcpListener&& other) noexcept;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;
  ~TcpListener() { close(); }

  // Binds 127.0.0.1:`port` (0 lets the system choose) and listens.
  static Result<TcpListener> listen_loopback(uint16_t port);

  bool is_open() const { return fd_ >= 0; }
  Result<uint16_t> local_port() const;
  Result<TcpSocket> accept();
  void close();

 private:
  int fd_ = -1;
};

}  // namespace norvale
