// A minimal HTTP/1.1 client for the bundle updater: one connection per request, one GET. The body
// is framed by Content-Length, by chunked transfer coding, or else by the server closing the
// connection; a body that ends before its framing says is an error, never a shorter answer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/result.h"

namespace norvale {

inline constexpr const char* kUserAgent = "norvale-dashboard/1.0.0";

struct Endpoint {
  std::string host;
  uint16_t port = 0;
  bool https = false;
};

// "http://host[:port][/path]" or "https://..." into host and port; the path is dropped.
Result<Endpoint> split_base_address(std::string_view address);

struct HttpResponse {
  uint16_t status = 0;  // 0 when the status line cannot be read
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;

  // The value of the first header with this name (ASCII case ignored), trimmed; "" when absent.
  std::string header(std::string_view name) const;
};

// What one request may cost at most, beyond the time limit of each read.
struct HttpLimits {
  // Connecting, sending and every read end by this moment.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  // A larger body is refused as soon as its Content-Length or the bytes read pass this.
  size_t max_body = SIZE_MAX;
};

// The error text of a request that ran into its deadline.
inline constexpr const char* kDeadlinePassed = "已到截止时间";

// GET `path` from host:port over plain HTTP, waiting at most `timeout_seconds` for the
// connection and for each read and write, and never past `limits.deadline`.
Result<HttpResponse> http_get(const std::string& host, uint16_t port, const std::string& path,
                              int timeout_seconds, const HttpLimits& limits = {});

// The same request to an endpoint; one written with "https://" is reached over TLS, with the
// server's certificate checked against the system's trusted certificates and the host name.
Result<HttpResponse> http_get(const Endpoint& endpoint, const std::string& path,
                              int timeout_seconds, const HttpLimits& limits = {});

// The status, headers and body of a whole answer as received up to the closed connection
// (head, CR LF CR LF, body framed as above).
Result<HttpResponse> parse_http_response(std::string_view raw, size_t max_body = SIZE_MAX);

}  // namespace norvale
