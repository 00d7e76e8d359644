#include "service/server.h"

#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "service/input_rules.h"

namespace norvale {

namespace {

using Clock = std::chrono::steady_clock;

// ---- the transport's limits ----
//
// cpp-httplib reads a request's line and headers, then calls the pre-routing handler, then reads
// the body. The service serves each connection itself (GuardedServer) through a stream of its
// own (GuardedStream) that counts what a request's head takes and how long, and stops a body at
// the size the pre-routing handler allowed it once it knew the resource and the token.

enum class Breach { None, HeadTooLarge, HeadTimeout, BodyTooLarge, BodyTimeout };

// One connection and its current request.
struct Connection {
  int fd = -1;
  std::string address;
  // The request's head.
  bool in_head = true;
  size_t head_bytes = 0;
  int head_lines = 0;
  int head_end = 0;  // how much of "\r\n\r\n" was just seen
  Clock::time_point head_deadline;
  // Its body: at most `body_limit` bytes are read from the socket; then, without a length or
  // chunks, the body ends, else the request breaks the limit.
  size_t body_limit = 0;
  size_t body_read = 0;
  bool body_ends_at_limit = true;
  size_t body_cap = 0;  // the body's size after reading
  Breach breach = Breach::None;
  bool close_after = false;  // the connection is not reused (a body left unread, a breach)

  void begin_request() {
    in_head = true;
    head_bytes = 0;
    head_lines = 0;
    head_end = 0;
    head_deadline = Clock::now() + std::chrono::seconds(limits::kHeadSeconds);
    body_limit = body_read = body_cap = 0;
    body_ends_at_limit = true;
  }
};

// The connection the current thread serves (cpp-httplib's handlers run on it).
thread_local Connection* current_connection = nullptr;

// The answer being made is the connection's last (what follows it in the stream is not read).
void close_after(httplib::Response& res) {
  if (current_connection) current_connection->close_after = true;
  res.set_header("Connection", "close");
}

bool wait_for(int fd, short events, int milliseconds) {
  pollfd p{fd, events, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, std::max(milliseconds, 0));
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

std::string numeric_address(const sockaddr_storage& address, socklen_t length, int* port) {
  char host[NI_MAXHOST] = "", service[NI_MAXSERV] = "";
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service,
                  sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return "";
  }
  if (port) *port = std::atoi(service);
  return host;
}

class GuardedStream : public httplib::Stream {
 public:
  explicit GuardedStream(Connection& connection) : c_(connection) {}

  bool is_readable() const override {
    return begin_ < end_ || wait_for(c_.fd, POLLIN, limits::kBodyPauseSeconds * 1000);
  }
  bool is_writable() const override {
    return wait_for(c_.fd, POLLOUT, limits::kWriteSeconds * 1000);
  }

  // Whether a (next) request starts within the idle time.
  bool wait_for_request() const {
    return begin_ < end_ || wait_for(c_.fd, POLLIN, limits::kIdleSeconds * 1000);
  }

  ssize_t read(char* ptr, size_t size) override {
    if (c_.breach != Breach::None) return -1;
    if (!c_.in_head) {
      if (c_.body_read >= c_.body_limit) {
        if (c_.body_ends_at_limit) return 0;
        c_.breach = Breach::BodyTooLarge;
        return -1;
      }
      size = std::min(size, c_.body_limit - c_.body_read);
    }
    ssize_t filled = fill();
    if (filled <= 0) return filled;
    size_t n = 0;
    if (c_.in_head) {
      // Byte by byte up to the end of the head (cpp-httplib reads the head a byte at a time).
      while (n < size && begin_ < end_ && c_.in_head) {
        char byte = buffer_[begin_++];
        ptr[n++] = byte;
        ++c_.head_bytes;
        if (byte == '\n') ++c_.head_lines;
        static const char kEnd[] = "\r\n\r\n";
        c_.head_end = byte == kEnd[c_.head_end] ? c_.head_end + 1 : (byte == '\r' ? 1 : 0);
        if (c_.head_end == 4) c_.in_head = false;
        if (c_.head_bytes > limits::kHeadBytes || c_.head_lines > limits::kHeaderLines + 1) {
          c_.breach = Breach::HeadTooLarge;
          break;
        }
      }
    } else {
      n = std::min(size, end_ - begin_);
      std::copy(buffer_ + begin_, buffer_ + begin_ + n, ptr);
      begin_ += n;
      c_.body_read += n;
    }
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    size_t sent = 0;
    while (sent < size) {
      if (!wait_for(c_.fd, POLLOUT, limits::kWriteSeconds * 1000)) return -1;
      ssize_t n = ::send(c_.fd, ptr + sent, size - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      sent += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(sent);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(c_.fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      ip = numeric_address(address, length, &port);
    }
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(c_.fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      ip = numeric_address(address, length, &port);
    }
  }
  socket_t socket() const override { return c_.fd; }

 private:
  // Bytes in the buffer, or 0 at the end of the stream, or -1 (an error, or the head's or the
  // body's time is up).
  ssize_t fill() {
    if (begin_ < end_) return static_cast<ssize_t>(end_ - begin_);
    int wait = limits::kBodyPauseSeconds * 1000;
    if (c_.in_head) {
      wait = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(c_.head_deadline - Clock::now())
              .count());
    }
    if (!wait_for(c_.fd, POLLIN, wait)) {
      c_.breach = c_.in_head ? Breach::HeadTimeout : Breach::BodyTimeout;
      return -1;
    }
    ssize_t n;
    do {
      n = ::recv(c_.fd, buffer_, sizeof buffer_, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return n;
    begin_ = 0;
    end_ = static_cast<size_t>(n);
    return n;
  }

  Connection& c_;
  char buffer_[4096];
  size_t begin_ = 0, end_ = 0;
};

// Connections at once by client address.
class AddressBook {
 public:
  bool enter(const std::string& address) {
    std::lock_guard<std::mutex> hold(mutex_);
    int& count = open_[address];
    if (count >= limits::kConnectionsPerAddress) return false;
    ++count;
    return true;
  }
  void leave(const std::string& address) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = open_.find(address);
    if (it != open_.end() && --it->second <= 0) open_.erase(it);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, int> open_;
};

// One thread per connection, at most `most` at a time; connections above wait their turn. A
// slow or idle connection then holds up nobody else.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(size_t most) : most_(most) {}

  void enqueue(std::function<void()> fn) override {
    std::lock_guard<std::mutex> hold(mutex_);
    if (running_ < most_) {
      try {
        std::thread(&ConnectionThreads::run, this, std::move(fn)).detach();
        ++running_;
        return;
      } catch (const std::system_error&) {
        // No thread to be had: the connection waits for one that ends.
      }
    }
    waiting_.push_back(std::move(fn));
  }

  void shutdown() override {
    std::unique_lock<std::mutex> hold(mutex_);
    done_.wait(hold, [&] { return running_ == 0; });
  }

 private:
  void run(std::function<void()> fn) {
    for (;;) {
      fn();
      std::lock_guard<std::mutex> hold(mutex_);
      if (waiting_.empty()) {
        --running_;
        done_.notify_all();
        return;
      }
      fn = std::move(waiting_.front());
      waiting_.pop_front();
    }
  }

  const size_t most_;
  size_t running_ = 0;
  std::deque<std::function<void()>> waiting_;
  std::mutex mutex_;
  std::condition_variable done_;
};

// Closes a connection whose client may still be sending (an unread body): the answer is sent
// first, what arrives for a short while is read and dropped, so that the client reads the answer
// rather than a reset.
void close_after_answer(int fd) {
  ::shutdown(fd, SHUT_WR);
  char sink[16384];
  size_t dropped = 0;
  const auto until = Clock::now() + std::chrono::milliseconds(1000);
  while (dropped < 4u * 1024u * 1024u) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
    if (left <= 0 || !wait_for(fd, POLLIN, left)) break;
    ssize_t n = ::recv(fd, sink, sizeof sink, 0);
    if (n <= 0) break;
    dropped += static_cast<size_t>(n);
  }
  ::close(fd);
}

class GuardedServer : public httplib::Server {
 public:
  // A listening queue long enough for a burst of connections (cpp-httplib's is 5).
  void widen_backlog() { ::listen(svr_sock_.load(), 128); }

 private:
  bool process_and_close_socket(socket_t sock) override {
    Connection connection;
    connection.fd = sock;
    // Answers go out as soon as they are written: without this, a small write on a kept-alive
    // connection waits for the peer's delayed acknowledgement (some 40 ms).
    const int one = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
      sockaddr_storage address{};
      socklen_t length = sizeof address;
      if (getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        connection.address = numeric_address(address, length, nullptr);
      }
    }
    if (!addresses_.enter(connection.address)) {
      static const std::string body = R"({"ok":false,"error":"来自此地址的连接过多，请稍后重试"})";
      std::string answer =
          "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\n"
          "Content-Length: " +
          std::to_string(body.size()) + "\r\nRetry-After: 1\r\nConnection: close\r\n\r\n" + body;
      (void)!::send(sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      close_after_answer(sock);
      return true;
    }
    GuardedStream stream(connection);
    current_connection = &connection;
    bool ok = true;
    try {
      for (size_t left = limits::kRequestsPerConnection; left > 0; --left) {
        if (svr_sock_.load() == INVALID_SOCKET || !stream.wait_for_request()) break;
        connection.begin_request();
        bool closed = false;
        ok = process_request(stream, left == 1, closed, nullptr);
        if (!ok || closed || connection.close_after || connection.breach != Breach::None) break;
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[数据服务] 连接处理失败: %s\n", e.what());
    }
    current_connection = nullptr;
    addresses_.leave(connection.address);
    if (connection.close_after || connection.breach != Breach::None) {
      close_after_answer(sock);
    } else {
      ::shutdown(sock, SHUT_RDWR);
      ::close(sock);
    }
    return ok;
  }

  AddressBook addresses_;
};

// The path's segments as the transport decoded them, for sorting a request before its body.
std::vector<std::string> raw_segments(const std::string& path) {
  std::vector<std::string> out;
  std::string part;
  std::stringstream in(path);
  while (std::getline(in, part, '/')) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

std::string kilobytes(size_t bytes) {
  return bytes >= 1024 * 1024 ? std::to_string(bytes / (1024 * 1024)) + " MB"
                              : std::to_string(bytes / 1024) + " KB";
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> out;
  std::string part;
  std::stringstream in(path);
  while (std::getline(in, part, '/')) {
    if (!part.empty()) out.push_back(percent_decode(part));
  }
  return out;
}

void send_json(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(json_text(body), "application/json; charset=utf-8");
}

// A read's ready answer: "not modified" when the caller holds it already (If-None-Match),
// else its text, compressed when it is large and the caller accepts gzip. The answer differs
// by the signed-in account, so caches keep it per Authorization, and revalidate it each time.
// The kept text is written out as it is (the answer is held until it is sent), not copied.
void send_ready(const httplib::Request& req, httplib::Response& res,
                std::shared_ptr<const ReadyAnswer> ready) {
  res.set_header("ETag", ready->etag());
  res.set_header("Cache-Control", "private, no-cache");
  res.set_header("Vary", "Authorization, Accept-Encoding");
  if (etag_matches(req.get_header_value("If-None-Match"), ready->etag())) {
    res.status = 304;
    return;
  }
  res.status = 200;
  constexpr std::size_t kCompressFrom = 1024;
  const bool gzip =
      ready->json().size() >= kCompressFrom && accepts_gzip(req.get_header_value("Accept-Encoding"));
  if (gzip) res.set_header("Content-Encoding", "gzip");
  const std::string& text = gzip ? ready->gzip() : ready->json();
  // A part of the answer (Range) is cut by cpp-httplib from a body of its own: its content
  // providers are asked for the range as requested, even past the end of the text.
  if (req.has_header("Range")) {
    res.set_content(text, "application/json; charset=utf-8");
    return;
  }
  res.set_content_provider(
      text.size(), "application/json; charset=utf-8",
      [ready = std::move(ready), &text](size_t offset, size_t length, httplib::DataSink& sink) {
        if (offset >= text.size()) return false;
        return sink.write(text.data() + offset, std::min(length, text.size() - offset));
      });
}

bool send_file(httplib::Response& res, const std::filesystem::path& file, bool no_cache) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream data;
  data << in.rdbuf();
  res.status = 200;
  res.set_content(data.str(), content_type_for(file).c_str());
  if (no_cache) res.set_header("Cache-Control", "no-cache");
  return true;
}

bool same_text(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

// Decides from a request's line and headers how much of its body is read, and answers at once
// (the body left unread, the connection closed after the answer) a body that is compressed, too
// large for its resource, or sent to a resource that needs a sign-in without a valid token.
// True when it answered.
bool refuse_before_body(Service& service, const httplib::Request& req, httplib::Response& res) {
  Connection* c = current_connection;
  auto refuse = [&](int status, const std::string& error) {
    send_json(res, status, {{"ok", false}, {"error", error}});
    close_after(res);
    return true;
  };
  const std::string transfer = req.get_header_value("Transfer-Encoding");
  const bool chunked = same_text(transfer, "chunked");
  if (!transfer.empty() && !chunked) {
    return refuse(400, "请求的传输编码不受支持（Transfer-Encoding）");
  }
  const std::string encoding = req.get_header_value("Content-Encoding");
  if (!encoding.empty() && !same_text(encoding, "identity")) {
    return refuse(415, "请求内容不能压缩（Content-Encoding）");
  }
  size_t length = 0;
  if (req.has_header("Content-Length")) {
    const std::string text = req.get_header_value("Content-Length");
    if (req.get_header_value_count("Content-Length") != 1 || text.empty() || text.size() > 15 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
      return refuse(400, "请求内容长度不正确");
    }
    length = static_cast<size_t>(std::stoull(text));
  }
  if (!chunked && length == 0) return false;  // no body: nothing to read
  const std::string& method = req.method;
  if (method != "POST" && method != "PUT" && method != "PATCH" && method != "DELETE") {
    close_after(res);  // a body where none is read: the connection is not reused
    return false;
  }

  const auto seg = raw_segments(req.path);
  const bool api = !seg.empty() && seg[0] == "api";
  const bool open =
      !api || (seg.size() == 2 && (seg[1] == "health" || seg[1] == "client-version")) ||
      (seg.size() >= 2 && seg[1] == "client-asset") ||
      (seg.size() == 3 && seg[1] == "auth" && (seg[2] == "login" || seg[2] == "logout"));
  size_t cap = limits::kOpenBodyBytes;
  if (!open) {
    if (auto refusal = service.sign_in_refusal(req.get_header_value("Authorization"))) {
      send_json(res, refusal->status, refusal->body);
      close_after(res);
      return true;
    }
    const bool push = seg.size() == 3 && (seg[1] == "sync" || seg[1] == "seed");
    cap = push ? limits::kPushBodyBytes : limits::kRecordBodyBytes;
  }
  if (length > cap) return refuse(413, "请求内容过大（此处最多 " + kilobytes(cap) + "）");
  if (c) {
    c->body_cap = cap;
    // Chunks are read up to the cap and their framing; a body without length ends there.
    c->body_limit = chunked ? cap + cap / 8 + 4096 : length;
    c->body_ends_at_limit = !chunked;
    if (chunked && method == "DELETE") close_after(res);  // not read by cpp-httplib
  }
  return false;
}

// The answer to what cpp-httplib refuses itself (a head it could not read, a body cut short),
// with the reason the stream saw; after it the connection is closed.
void transport_error(httplib::Response& res) {
  Connection* c = current_connection;
  Breach breach = c ? c->breach : Breach::None;
  int status = res.status;
  std::string error;
  switch (breach) {
    case Breach::HeadTooLarge:
      status = 431;
      error = "请求头过大（最多 " + std::to_string(limits::kHeaderLines) + " 行、" +
              kilobytes(limits::kHeadBytes) + "）";
      break;
    case Breach::HeadTimeout:
      status = 408;
      error = "请求头接收超时";
      break;
    case Breach::BodyTooLarge:
      status = 413;
      error = "请求内容过大（此处最多 " + kilobytes(c->body_cap) + "）";
      break;
    case Breach::BodyTimeout:
      status = 408;
      error = "请求内容接收超时";
      break;
    case Breach::None:
      error = status == 413   ? "请求内容过大"
              : status == 414 ? "请求地址过长"
              : status == 415 ? "请求内容的编码不受支持"
                              : "请求格式不正确";
      break;
  }
  close_after(res);
  send_json(res, status, {{"ok", false}, {"error", error}});
}

}  // namespace

bool allowed_origin(const std::string& origin, const std::string& host) {
  if (origin == "norvale://localhost") return true;
  if (!host.empty() && origin == "http://" + host) return true;  // the service's own pages
  for (const char* start : {"http://127.0.0.1", "http://localhost"}) {
    std::string prefix = start;
    if (origin.compare(0, prefix.size(), prefix) != 0) continue;
    std::string rest = origin.substr(prefix.size());
    if (rest.empty()) return true;
    if (rest[0] != ':' || rest.size() < 2 || rest.size() > 6) return false;
    for (size_t i = 1; i < rest.size(); ++i) {
      if (rest[i] < '0' || rest[i] > '9') return false;
    }
    return true;
  }
  return false;
}

std::string percent_decode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool serve(Service& service, Publisher& publisher, const std::string& host, int port,
           const std::function<void(int)>& on_listening) {
  GuardedServer server;
  server.new_task_queue = [] { return new ConnectionThreads(limits::kConnections); };
  server.set_payload_max_length(limits::kPushBodyBytes);
  server.set_keep_alive_timeout(limits::kIdleSeconds);
  server.set_keep_alive_max_count(limits::kRequestsPerConnection);
  server.set_read_timeout(limits::kBodyPauseSeconds);
  server.set_write_timeout(limits::kWriteSeconds);
  // Before a body is read: its size by resource, and the token where one is needed.
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    return refuse_before_body(service, req, res) ? httplib::Server::HandlerResponse::Handled
                                                 : httplib::Server::HandlerResponse::Unhandled;
  });
  // A client that waits for "100 Continue" is refused before it sends the body.
  server.set_expect_100_continue_handler([&](const httplib::Request& req, httplib::Response& res) {
    return refuse_before_body(service, req, res) ? res.status : 100;
  });
  // The service's own answers carry their JSON; what cpp-httplib refuses gets one here.
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        transport_error(res);
        return httplib::Server::HandlerResponse::Handled;
      }));
  // The desktop window loads the web UI from its own origin and calls this service across
  // origins; sign-in travels in the Authorization header, never in cookies. Only the product's
  // own page origins are let in (any other web page opened on a venue PC is not); requests
  // without an Origin are answered as always.
  server.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Vary", "Origin");
    if (!req.has_header("Origin")) return;
    std::string origin = req.get_header_value("Origin");
    if (!allowed_origin(origin, req.get_header_value("Host"))) return;
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type, If-None-Match");
    res.set_header("Access-Control-Expose-Headers", "ETag");
    res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
    res.set_header("Access-Control-Max-Age", "600");
  });

  auto handler = [&](const httplib::Request& req, httplib::Response& res) {
    std::string raw_path = req.target.substr(0, req.target.find('?'));
    if (raw_path.empty()) raw_path = req.path;
    auto segments = split_path(raw_path);
    // A segment that does not decode to UTF-8 text (`%FF`) names nothing the service serves.
    for (const auto& segment : segments) {
      if (!is_valid_utf8(segment)) {
        send_json(res, 400, {{"ok", false}, {"error", "请求路径不合法"}});
        return;
      }
    }
    bool api = !segments.empty() && segments[0] == "api";

    if (!api) {
      if (req.method != "GET" && req.method != "HEAD") {
        send_json(res, 405, {{"ok", false}, {"error", "不支持的请求方法"}});
        return;
      }
      std::string joined;
      for (const auto& s : segments) joined += "/" + s;
      auto file = publisher.site_file(joined);
      if (!file || !send_file(res, *file, file->filename() == "index.html")) {
        res.status = 404;
        res.set_content("尚未发布前端版本：请先运行 norvale-data-service publish web/dist",
                        "text/plain; charset=utf-8");
      }
      return;
    }
    segments.erase(segments.begin());

    if (segments.size() == 1 && segments[0] == "client-version" && req.method == "GET") {
      auto build = publisher.current();
      if (!build) {
        send_json(res, 200, {{"ok", false}, {"error", "尚未发布前端版本"}});
      } else {
        // The stored bytes as they are: a signature covers exactly these.
        if (!build->signature.empty()) res.set_header(kBuildSignatureHeader, build->signature);
        res.status = 200;
        res.set_content(build->manifest_text, "application/json; charset=utf-8");
      }
      return;
    }
    if (segments.size() == 2 && segments[0] == "client-asset" && req.method == "GET") {
      if (!valid_asset_name(segments[1])) {
        send_json(res, 400, {{"ok", false}, {"error", "资源名不合法: " + segments[1]}});
        return;
      }
      auto file = publisher.asset(segments[1]);
      if (!file || !send_file(res, *file, false)) {
        send_json(res, 404, {{"ok", false}, {"error", "没有这个资源: " + segments[1]}});
      }
      return;
    }

    ApiRequest request;
    request.method = req.method;
    request.segments = std::move(segments);
    for (const auto& [key, value] : req.params) request.query[key] = value;
    request.body = req.body;
    request.authorization = req.get_header_value("Authorization");
    request.client_address = req.remote_addr;
    ApiReply reply = service.handle(request);
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (reply.ready) {
      send_ready(req, res, std::move(reply.ready));
    } else if (!reply.content_type.empty()) {
      res.status = reply.status;
      res.set_content(reply.raw, reply.content_type);
    } else if (!reply.raw.empty()) {
      res.status = reply.status;
      res.set_content(reply.raw, "application/json; charset=utf-8");
    } else {
      send_json(res, reply.status, reply.body);
    }
  };

  // Whatever goes wrong inside answers a plain 500: the cause goes to the service's log, never
  // into the answer (cpp-httplib would otherwise put it into an `EXCEPTION_WHAT` header).
  auto guarded = [&](const httplib::Request& req, httplib::Response& res) {
    // A chunked body is read up to its cap and framing: what it came to is checked here.
    if (current_connection && req.body.size() > current_connection->body_cap) {
      close_after(res);
      send_json(
          res, 413,
          {{"ok", false},
           {"error", "请求内容过大（此处最多 " + kilobytes(current_connection->body_cap) + "）"}});
      return;
    }
    try {
      handler(req, res);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[数据服务] 处理请求失败: %s\n", e.what());
      send_json(res, 500, {{"ok", false}, {"error", "服务器内部错误"}});
    }
  };
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        send_json(res, 500, {{"ok", false}, {"error", "服务器内部错误"}});
      });

  server.Get(".*", guarded);
  server.Post(".*", guarded);
  server.Put(".*", guarded);
  server.Delete(".*", guarded);
  server.Options(".*", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });

  int bound =
      port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
  if (bound < 0) return false;
  server.widen_backlog();
  on_listening(bound);
  return server.listen_after_bind();
}

}  // namespace norvale
