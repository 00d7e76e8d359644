// A minimal HTTP/1.1 client for the bundle updater: one connection per request, one GET, the
// whole answer read until the server closes the connection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
  std::string body;
};

// GET `path` from host:port over plain HTTP, waiting at most `timeout_seconds` for the
// connection and for each read and write.
Result<HttpResponse> http_get(const std::string& host, uint16_t port, const std::string& path,
                              int timeout_seconds);

// The same request to an endpoint; one written with "https://" is reached over TLS, with the
// server's certificate checked against the system's trusted certificates and the host name.
Result<HttpResponse> http_get(const Endpoint& endpoint, const std::string& path,
                              int timeout_seconds);

// The status and body of a complete answer (head, CR LF CR LF, body).
Result<HttpResponse> parse_http_response(std::string_view raw);

}  // namespace norvale
