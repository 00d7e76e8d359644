#include "host/delivery/http_client.h"

#include <cstdint>
#include <vector>

#include "host/platform/socket.h"
#include "host/platform/socket_tls.h"
#include "host/platform/text.h"

namespace norvale {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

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

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (size_t i = 0; i < lower_prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_prefix[i]) return false;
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
    endpoint.port = endpoint.https ? 443 : 80;
  }
  if (endpoint.host.empty()) return R::failure("地址里没有主机名");
  return R::success(std::move(endpoint));
}

Result<HttpResponse> parse_http_response(std::string_view raw) {
  using R = Result<HttpResponse>;
  const size_t head_end = raw.find("\r\n\r\n");
  if (head_end == std::string_view::npos) return R::failure("响应格式异常（找不到头部结束标记）");
  const std::string head = utf8_lossy(raw.substr(0, head_end));
  HttpResponse response;
  response.body = std::string(raw.substr(head_end + 4));

  const auto lines = split_lines(head);
  if (!lines.empty()) {
    const auto words = split_words(lines.front());
    unsigned long long status = 0;
    if (words.size() >= 2 && parse_unsigned(words[1], 65535, status)) {
      response.status = static_cast<uint16_t>(status);
    }
  }
  for (const auto line : lines) {
    if (!starts_with_ignoring_ascii_case(line, "content-length:")) continue;
    std::string_view value = line.substr(line.find(':') + 1);
    value = trim_whitespace(value);
    unsigned long long length = 0;
    if (parse_unsigned(value, SIZE_MAX, length) && length <= response.body.size()) {
      response.body.resize(static_cast<size_t>(length));
    }
    break;  // only the first such line counts
  }
  return R::success(std::move(response));
}

namespace {

template <class Stream>
Result<HttpResponse> exchange(Stream& stream, const std::string& host, uint16_t port,
                              const std::string& path) {
  using R = Result<HttpResponse>;
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host + ":" +
                              std::to_string(port) + "\r\nUser-Agent: " + kUserAgent +
                              "\r\nConnection: close\r\nAccept: */*\r\n\r\n";
  auto sent = stream.send_all(request);
  if (!sent) return R::failure("发送请求失败: " + sent.error());

  std::string raw;
  char buffer[16 * 1024];
  for (;;) {
    auto got = stream.receive(buffer, sizeof buffer);
    if (!got) return R::failure("读取响应失败: " + got.error());
    if (got.value() == 0) break;
    raw.append(buffer, got.value());
  }
  return parse_http_response(raw);
}

Result<HttpResponse> get(const std::string& host, uint16_t port, bool tls, const std::string& path,
                         int timeout_seconds) {
  using R = Result<HttpResponse>;
  auto resolved = resolve_first(host, port);
  if (!resolved) return R::failure("解析地址失败: " + resolved.error());
  if (!resolved.value()) return R::failure("无法解析服务器地址");

  auto connected = connect_with_timeout(*resolved.value(), timeout_seconds);
  if (!connected) return R::failure("连接失败: " + connected.error());
  TcpSocket socket = std::move(connected).value();
  socket.set_timeouts(timeout_seconds);  // failures leave the system's defaults
  if (!tls) return exchange(socket, host, port, path);

  auto stream = TlsStream::handshake(std::move(socket), host);
  if (!stream) return R::failure("安全连接失败: " + stream.error());
  TlsStream tls_stream = std::move(stream).value();
  return exchange(tls_stream, host, port, path);
}

}  // namespace

Result<HttpResponse> http_get(const std::string& host, uint16_t port, const std::string& path,
                              int timeout_seconds) {
  return get(host, port, false, path, timeout_seconds);
}

Result<HttpResponse> http_get(const Endpoint& endpoint, const std::string& path,
                              int timeout_seconds) {
  return get(endpoint.host, endpoint.port, endpoint.https, path, timeout_seconds);
}

}  // namespace norvale
