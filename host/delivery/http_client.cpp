/*
 * Fetches a path with a single HTTP/1.1 GET over plain TCP or TLS and parses the answer.
 * split_base_address turns a base address into an Endpoint. get resolves the host and connects,
 * optionally completes a TLS handshake, and then exchange sends one request with Connection:
 * close. exchange feeds each received block into a ResponseReader until the body is complete or
 * the server closes. ResponseReader is a state machine for the head and for Content-Length,
 * chunked or read-until-close bodies, and it enforces the body cap as bytes arrive. Each socket
 * wait is the smaller of the per-step timeout and the time left before the HttpLimits deadline.
 */
#include "host/delivery/http_client.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/platform/socket.h"
#include "host/platform/socket_tls.h"
#include "host/platform/text.h"

namespace norvale {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Splits on runs of blanks, so leading, trailing or repeated whitespace never yields an empty
// word.
std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Accepts both CRLF and bare LF endings; a final newline adds no empty line, e.g. "a\r\nb\n" gives
// ["a", "b"].
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace

Result<Endpoint> split_base_address(std::string_view address) {
  using R = Result<Endpoint>;
  Endpoint endpoint;
  std::string_view rest;
  if (address.starts_with("http://")) {
    rest = address.substr(7);
  } else if (address.starts_with("https://")) {
    rest = address.substr(8);
    endpoint.https = true;
  } else {
    return R::failure("地址格式不对: " + std::string(address));
  }
  const std::string_view segment = rest.substr(0, rest.find('/'));
  const size_t colon = segment.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view port_text = segment.substr(colon + 1);
    unsigned long long port = 0;
    if (!parse_unsigned(port_text, 65535, port)) {
      return R::failure("端口不对: " + std::string(port_text));
    }
    endpoint.host = std::string(segment.substr(0, colon));
    endpoint.port = static_cast<uint16_t>(port);
  } else {
    endpoint.host = std::string(segment);
    // Without an explicit port the scheme's default is used: 443 for https, 80 for http.
    endpoint.port = endpoint.https ? 443 : 80;
  }
  if (endpoint.host.empty()) return R::failure("地址里没有主机名");
  return R::success(std::move(endpoint));
}

namespace {

constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr size_t kMaxChunkLineBytes = 4 * 1024;

std::string too_large(size_t max_body) {
  return "响应内容超过上限（" + std::to_string(max_body) + " 字节）";
}

// Reads one answer as its bytes arrive: the head, then the body as its framing says, so that the
// caller stops reading once the body is complete and refuses one that grows past the cap.
class ResponseReader {
 public:
  explicit ResponseReader(size_t max_body) : max_body_(max_body) {}

  bool done() const { return state_ == State::kDone; }

  // Takes the next bytes; answers why the answer cannot be accepted, or nothing.
  std::optional<std::string> feed(std::string_view bytes) {
    if (state_ == State::kHead) {
      // Searching restarts three bytes back so that a terminator split across two feeds is still
      // found, e.g. one feed ending "\r\n\r" and the next starting "\n".
      const size_t search_from = head_.size() < 3 ? 0 : head_.size() - 3;
      head_.append(bytes);
      const size_t end = head_.find("\r\n\r\n", search_from);
      if (end == std::string::npos) {
        // The head is capped while no terminator has been seen, so a server that never ends its
        // head cannot grow it without limit.
        if (head_.size() > kMaxHeadBytes) return "响应格式异常（头部过长）";
        return std::nullopt;
      }
      // Bytes after the blank line already belong to the body and are passed on before the next
      // feed.
      std::string rest = head_.substr(end + 4);
      head_.resize(end);
      if (auto error = read_head()) return error;
      return feed_body(rest);
    }
    return feed_body(bytes);
  }

  // The server closed the connection: the answer, or why it is incomplete.
  Result<HttpResponse> finish() {
    using R = Result<HttpResponse>;
    // Called when the server closes: only a read-until-close body or a body that is already
    // complete counts as a full answer.
    switch (state_) {
      case State::kHead:
        return R::failure("响应格式异常（找不到头部结束标记）");
      case State::kLength:
        return R::failure("响应不完整（应有 " + std::to_string(length_) + " 字节，只收到 " +
                          std::to_string(response_.body.size()) + " 字节）");
      case State::kChunkSize:
      case State::kChunkData:
      case State::kChunkEnd:
      case State::kTrailer:
        return R::failure("响应不完整（分块传输中途断开）");
      case State::kUntilClose:
      case State::kDone:
        break;
    }
    state_ = State::kDone;
    return R::success(std::move(response_));
  }

 private:
  enum class State {
    kHead,
    kLength,
    kUntilClose,
    kChunkSize,
    kChunkData,
    kChunkEnd,
    kTrailer,
    kDone
  };

  std::optional<std::string> read_head() {
    const std::string head = utf8_lossy(head_);
    const auto lines = split_lines(head);
    if (!lines.empty()) {
      const auto words = split_words(lines.front());
      unsigned long long status = 0;
      // The status is the second word of the first line; if it does not parse, the status stays as
      // HttpResponse left it.
      if (words.size() >= 2 && parse_unsigned(words[1], 65535, status)) {
        response_.status = static_cast<uint16_t>(status);
      }
    }
    std::optional<unsigned long long> length;
    bool seen_length = false, chunked = false;
    for (size_t i = 1; i < lines.size(); ++i) {
      const std::string_view line = lines[i];
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string name(trim_whitespace(line.substr(0, colon)));
      const std::string value(trim_whitespace(line.substr(colon + 1)));
      if (equals_ignoring_ascii_case(name, "content-length") && !seen_length) {
        seen_length = true;  // only the first such line counts
        unsigned long long parsed = 0;
        if (parse_unsigned(value, ULLONG_MAX, parsed)) length = parsed;
      }
      // A later Transfer-Encoding line overrides an earlier one, and only a final coding of
      // "chunked" selects chunked framing.
      if (equals_ignoring_ascii_case(name, "transfer-encoding")) {
        const auto codings = split_words(value);
        chunked = !codings.empty() && equals_ignoring_ascii_case(codings.back(), "chunked");
      }
      response_.headers.emplace_back(name, value);
    }
    const uint16_t status = response_.status;
    // These statuses never carry a body, so the reader is done at once even if Content-Length or
    // chunked framing is given.
    if ((status >= 100 && status < 200) || status == 204 || status == 304) {
      state_ = State::kDone;  // no body, whatever the head says
    } else if (chunked) {
      state_ = State::kChunkSize;
    } else if (length) {
      // A declared length over the cap is refused before any body byte is read.
      if (*length > max_body_) return too_large(max_body_);
      length_ = static_cast<size_t>(*length);
      state_ = length_ == 0 ? State::kDone : State::kLength;
    } else {
      state_ = State::kUntilClose;
    }
    return std::nullopt;
  }

  std::optional<std::string> feed_body(std::string_view bytes) {
    switch (state_) {
      case State::kDone:
        return std::nullopt;  // bytes after the end of the body are ignored
      case State::kLength: {
        // Takes no more than the declared length; extra bytes in the same feed are dropped.
        const size_t take = std::min(bytes.size(), length_ - response_.body.size());
        response_.body.append(bytes.substr(0, take));
        if (response_.body.size() == length_) state_ = State::kDone;
        return std::nullopt;
      }
      case State::kUntilClose:
        // body.size() never exceeds max_body_, so the subtraction cannot wrap and this refuses the
        // first block that would pass the cap.
        if (bytes.size() > max_body_ - response_.body.size()) return too_large(max_body_);
        response_.body.append(bytes);
        return std::nullopt;
      default:
        pending_.append(bytes);
        return read_chunks();
    }
  }

  // Parses from the cursor `at` through everything buffered and then erases only the consumed
  // bytes, so an incomplete line or CRLF waits in pending_ for the next feed.
  std::optional<std::string> read_chunks() {
    size_t at = 0;
    std::optional<std::string> error;
    while (state_ != State::kDone && !error) {
      if (state_ == State::kChunkData) {
        const size_t take = std::min(chunk_left_, pending_.size() - at);
        // The buffered data is used up partway through a chunk; wait for more.
        if (take == 0) break;
        response_.body.append(pending_, at, take);
        at += take;
        chunk_left_ -= take;
        if (chunk_left_ == 0) state_ = State::kChunkEnd;
        continue;
      }
      if (state_ == State::kChunkEnd) {
        if (pending_.size() - at < 2) break;
        // Each chunk's data must be followed by exactly CRLF; otherwise the declared size did not
        // match the data.
        if (pending_.compare(at, 2, "\r\n") != 0) error = "响应格式异常（分块长度不对）";
        at += 2;
        state_ = State::kChunkSize;
        continue;
      }
      // A chunk-size line or a trailer line.
      const size_t end = pending_.find("\r\n", at);
      if (end == std::string::npos) {
        // A size or trailer line still unterminated after 4 KiB is refused, so pending_ cannot
        // grow without bound.
        if (pending_.size() - at > kMaxChunkLineBytes) error = "响应格式异常（分块长度不对）";
        break;
      }
      const std::string_view line(pending_.data() + at, end - at);
      at = end + 2;
      if (state_ == State::kTrailer) {
        // Trailer lines are skipped, not stored; the blank line after them ends the answer.
        if (line.empty()) state_ = State::kDone;
        continue;
      }
      // Chunk extensions after ';' are ignored, e.g. "1a;name=x" gives size 0x1a = 26.
      const std::string_view size_text = trim_whitespace(line.substr(0, line.find(';')));
      std::optional<size_t> size = parse_hex(size_text);
      if (!size) {
        error = "响应格式异常（分块长度不对）";
      } else if (*size > max_body_ - response_.body.size()) {
        error = too_large(max_body_);
      } else if (*size == 0) {
        state_ = State::kTrailer;
      } else {
        chunk_left_ = *size;
        state_ = State::kChunkData;
      }
    }
    pending_.erase(0, at);
    return error;
  }

  static std::optional<size_t> parse_hex(std::string_view text) {
    // At most 15 hex digits keeps the value below 2^60, so the accumulation cannot overflow a
    // 64-bit size_t.
    if (text.empty() || text.size() > 15) return std::nullopt;
    size_t value = 0;
    for (const char c : text) {
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return std::nullopt;
      }
      value = value * 16 + static_cast<size_t>(digit);
    }
    return value;
  }

  size_t max_body_;
  State state_ = State::kHead;
  std::string head_;
  HttpResponse response_;
  size_t length_ = 0;
  std::string pending_;
  size_t chunk_left_ = 0;
};

}  // namespace

// Answers the first header with a matching name, or an empty string, so a missing header and an
// empty one look the same.
std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_ascii_case(key, name)) return value;
  }
  return {};
}

// All of `raw` is fed at once, then finish treats its end as the server closing the connection.
Result<HttpResponse> parse_http_response(std::string_view raw, size_t max_body) {
  using R = Result<HttpResponse>;
  ResponseReader reader(max_body);
  if (auto error = reader.feed(raw)) return R::failure(*error);
  return reader.finish();
}

namespace {

using Clock = std::chrono::steady_clock;

// The time left before the deadline, at most `cap`; zero once it has passed.
std::chrono::milliseconds time_left(const HttpLimits& limits, std::chrono::milliseconds cap) {
  if (limits.deadline == Clock::time_point::max()) return cap;
  const auto now = Clock::now();
  if (now >= limits.deadline) return std::chrono::milliseconds(0);
  // Rounding up keeps a remainder below one millisecond from becoming 0, which the callers treat
  // as the deadline having passed.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(limits.deadline - now);
  return std::min(left, cap);
}

// Bounds the next reads and writes of the socket (the TLS stream reads through it as well).
void limit_socket_waits(int fd, std::chrono::milliseconds wait) {
  timeval tv{};
  // Splits milliseconds into a timeval, e.g. 2500 ms becomes 2 s and 500000 µs.
  tv.tv_sec = static_cast<time_t>(wait.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

template <class Stream>
Result<HttpResponse> exchange(Stream& stream, int fd, const std::string& host, uint16_t port,
                              const std::string& path, int timeout_seconds,
                              const HttpLimits& limits) {
  using R = Result<HttpResponse>;
  const std::chrono::milliseconds per_step = std::chrono::seconds(timeout_seconds);
  // Run before every send and receive: it re-arms the socket's timeouts with the time now left, or
  // reports that the deadline has passed.
  const auto wait = [&]() -> std::optional<std::chrono::milliseconds> {
    const auto left = time_left(limits, per_step);
    if (left.count() <= 0) return std::nullopt;
    limit_socket_waits(fd, left);
    return left;
  };
  const auto failed = [&](const char* what, const std::string& error) {
    // A failure after the deadline is reported as the deadline passing rather than as the socket's
    // own error text.
    if (Clock::now() >= limits.deadline) return R::failure(what + std::string(kDeadlinePassed));
    return R::failure(what + error);
  };

  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host + ":" +
                              std::to_string(port) + "\r\nUser-Agent: " + kUserAgent +
                              "\r\nConnection: close\r\nAccept: */*\r\n\r\n";
  if (!wait()) return R::failure("发送请求失败: " + std::string(kDeadlinePassed));
  auto sent = stream.send_all(request);
  if (!sent) return failed("发送请求失败: ", sent.error());

  ResponseReader reader(limits.max_body);
  char buffer[16 * 1024];
  while (!reader.done()) {
    if (!wait()) return R::failure("读取响应失败: " + std::string(kDeadlinePassed));
    auto got = stream.receive(buffer, sizeof buffer);
    if (!got) return failed("读取响应失败: ", got.error());
    // A read of zero bytes means the server closed the connection, so finish decides whether the
    // answer is complete.
    if (got.value() == 0) return reader.finish();
    if (auto error = reader.feed(std::string_view(buffer, got.value()))) {
      return R::failure(*error);
    }
  }
  // The loop ends only when the body is complete, so finish then answers the response.
  return reader.finish();
}

Result<HttpResponse> get(const std::string& host, uint16_t port, bool tls, const std::string& path,
                         int timeout_seconds, const HttpLimits& limits) {
  using R = Result<HttpResponse>;
  auto resolved = resolve_first(host, port);
  if (!resolved) return R::failure("解析地址失败: " + resolved.error());
  // The lookup succeeded but found no address.
  if (!resolved.value()) return R::failure("无法解析服务器地址");

  const auto left = time_left(limits, std::chrono::seconds(timeout_seconds));
  if (left.count() <= 0) return R::failure("连接失败: " + std::string(kDeadlinePassed));
  // The connect timeout is in whole seconds, rounded up, e.g. 1500 ms left gives 2 seconds.
  const int connect_seconds =
      static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
  auto connected = connect_with_timeout(*resolved.value(), connect_seconds);
  if (!connected) {
    if (Clock::now() >= limits.deadline) {
      return R::failure("连接失败: " + std::string(kDeadlinePassed));
    }
    return R::failure("连接失败: " + connected.error());
  }
  TcpSocket socket = std::move(connected).value();
  const int fd = socket.native_handle();
  // fd is taken before the socket moves into a TLS stream, because exchange still needs the raw
  // socket to set its waits.
  if (!tls) return exchange(socket, fd, host, port, path, timeout_seconds, limits);

  // The handshake is bounded by the socket's waits as well.
  limit_socket_waits(fd, time_left(limits, std::chrono::seconds(timeout_seconds)));
  auto stream = TlsStream::handshake(std::move(socket), host);
  if (!stream) {
    if (Clock::now() >= limits.deadline) {
      return R::failure("安全连接失败: " + std::string(kDeadlinePassed));
    }
    return R::failure("安全连接失败: " + stream.error());
  }
  TlsStream tls_stream = std::move(stream).value();
  return exchange(tls_stream, fd, host, port, path, timeout_seconds, limits);
}

}  // namespace

Result<HttpResponse> http_get(const std::string& host, uint16_t port, const std::string& path,
                              int timeout_seconds, const HttpLimits& limits) {
  return get(host, port, false, path, timeout_seconds, limits);
}

Result<HttpResponse> http_get(const Endpoint& endpoint, const std::string& path,
                              int timeout_seconds, const HttpLimits& limits) {
  return get(endpoint.host, endpoint.port, endpoint.https, path, timeout_seconds, limits);
}

}  // namespace norvale
