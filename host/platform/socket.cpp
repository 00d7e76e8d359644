/*
 * Wraps POSIX TCP sockets: TcpSocket and TcpListener each own one descriptor and close it on
 * destruction or move-assignment. resolve_first copies the first getaddrinfo result into a
 * ResolvedAddress. connect_with_timeout turns that address into a connected, blocking socket
 * through a non-blocking connect bounded by poll. Failures carry strerror text, with EAGAIN from a
 * timed-out receive reworded as ETIMEDOUT.
 */
#include "host/platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace norvale {
namespace {

std::string system_error_text(int err) {
  // A receive that ran into its time limit reports EAGAIN; say what it means.
  if (err == EAGAIN || err == EWOULDBLOCK) err = ETIMEDOUT;
  return std::strerror(err);
}

std::string last_error() {
  return system_error_text(errno);
}

}  // namespace

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    // The current descriptor is closed before the other's is adopted, and the other is left empty.
    close();
    fd_ = other.release();
  }
  return *this;
}

int TcpSocket::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void TcpSocket::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool TcpSocket::set_timeouts(int seconds) {
  // A negative value becomes 0, which for these options means no time limit at all.
  if (seconds < 0) seconds = 0;
  timeval tv{};
  tv.tv_sec = seconds;
  // Both options are attempted even when the first one fails.
  const bool read_ok = ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
  const bool write_ok = ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
  return read_ok && write_ok;
}

Result<size_t> TcpSocket::send_all(std::string_view bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL makes a peer that went away show up as an EPIPE failure.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Result<size_t>::failure(last_error());
    }
    sent += static_cast<size_t>(n);
  }
  return Result<size_t>::success(sent);
}

Result<size_t> TcpSocket::receive(char* buffer, size_t capacity) {
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, capacity, 0);
    // A count of 0 is passed up as success; it is the caller's sign that the peer closed.
    if (n >= 0) return Result<size_t>::success(static_cast<size_t>(n));
    if (errno != EINTR) return Result<size_t>::failure(last_error());
  }
}

Result<std::optional<ResolvedAddress>> resolve_first(const std::string& host, uint16_t port) {
  using R = Result<std::optional<ResolvedAddress>>;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) {
    // EAI_SYSTEM means the detail is in errno; other codes have their own gai_strerror text.
    const std::string text = rc == EAI_SYSTEM ? last_error() : ::gai_strerror(rc);
    return R::failure(text);
  }
  std::optional<ResolvedAddress> first;
  if (list != nullptr) {
    // The sockaddr bytes are copied out because freeaddrinfo below releases the list they live in.
    first =
        ResolvedAddress{list->ai_family, std::string(reinterpret_cast<const char*>(list->ai_addr),
                                                     static_cast<size_t>(list->ai_addrlen))};
  }
  ::freeaddrinfo(list);
  return R::success(std::move(first));
}

Result<TcpSocket> connect_with_timeout(const ResolvedAddress& address, int timeout_seconds) {
  using R = Result<TcpSocket>;
  const int fd = ::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return R::failure(last_error());
  TcpSocket socket(fd);

  const int flags = ::fcntl(fd, F_GETFL, 0);
  // Non-blocking mode makes connect return at once with EINPROGRESS, so the wait can be bounded by
  // poll.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return R::failure(last_error());
  const auto* sa = reinterpret_cast<const sockaddr*>(address.bytes.data());
  if (::connect(fd, sa, static_cast<socklen_t>(address.bytes.size())) != 0) {
    if (errno != EINPROGRESS) return R::failure(last_error());
    pollfd pfd{fd, POLLOUT, 0};
    // For example, 5 seconds waits 5000 ms, while 0 or less polls with -1 and waits until the
    // system's own connect limit.
    const int wait_ms = timeout_seconds > 0 ? timeout_seconds * 1000 : -1;
    int ready;
    do {
      ready = ::poll(&pfd, 1, wait_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return R::failure(last_error());
    // poll returning 0 means the limit passed before the socket became writable.
    if (ready == 0) return R::failure(system_error_text(ETIMEDOUT));
    int err = 0;
    socklen_t len = sizeof err;
    // Being writable does not mean the connect succeeded; SO_ERROR gives the outcome, e.g.
    // ECONNREFUSED.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return R::failure(last_error());
    if (err != 0) return R::failure(system_error_text(err));
  }
  // The original flags are restored so later sends and receives block and obey set_timeouts.
  if (::fcntl(fd, F_SETFL, flags) < 0) return R::failure(last_error());
  return R::success(std::move(socket));
}

TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void TcpListener::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

Result<TcpListener> TcpListener::listen_loopback(uint16_t port) {
  using R = Result<TcpListener>;
  TcpListener listener;
  listener.fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener.fd_ < 0) return R::failure(last_error());
  // Lets a restarted host take its port back while old connections linger in TIME_WAIT; on Linux
  // a port that another socket listens on is still refused.
  const int on = 1;
  ::setsockopt(listener.fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener.fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener.fd_, SOMAXCONN) != 0) {
    return R::failure(last_error());
  }
  return R::success(std::move(listener));
}

Result<uint16_t> TcpListener::local_port() const {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  // With port 0, the port the system chose is known only through getsockname.
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return Result<uint16_t>::failure(last_error());
  }
  return Result<uint16_t>::success(ntohs(addr.sin_port));
}

Result<TcpSocket> TcpListener::accept() {
  for (;;) {
    // The peer address is not asked for, and SOCK_CLOEXEC keeps accepted connections out of
    // spawned children.
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return Result<TcpSocket>::success(TcpSocket(fd));
    // Interruptions and connections that went away before being taken are not the listener's fault.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    return Result<TcpSocket>::failure(last_error());
  }
}

}  // namespace norvale
