// The HTTP side of the data service (cpp-httplib): /api to the Service, published builds
// to the Publisher, and the current build's files at / for browsers.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "service/publish.h"
#include "service/service.h"

namespace norvale {

// What the service takes from one client on the network (service/README.md lists them).
namespace limits {
// A request's line and headers: at most this many bytes and header lines, received within
// kHeadSeconds of their first byte.
constexpr size_t kHeadBytes = 32 * 1024;
constexpr int kHeaderLines = 100;
constexpr int kHeadSeconds = 5;
// A connection waiting for its (next) request is closed after this long.
constexpr int kIdleSeconds = 3;
constexpr size_t kRequestsPerConnection = 100;
// A body being received may pause this long at most.
constexpr int kBodyPauseSeconds = 10;
constexpr int kWriteSeconds = 5;
// Connections at once from one address; the ones above are answered 503 and closed.
constexpr int kConnectionsPerAddress = 32;
// Connections served at once (one thread each); the ones above wait their turn.
constexpr size_t kConnections = 256;
// Request bodies: sign-in and the resources open without a token (and any request whose
// token is not checked yet), a signed-in write, and the pushes (/api/sync/*, /api/seed/*).
constexpr size_t kOpenBodyBytes = 4 * 1024;
constexpr size_t kRecordBodyBytes = 512 * 1024;
constexpr size_t kPushBodyBytes = 32 * 1024 * 1024;
}  // namespace limits

// Binds host:port (port 0: any free port), calls `on_listening` with the bound port, then
// serves until the process ends. Answers false when the address cannot be bound.
bool serve(Service& service, Publisher& publisher, const std::string& host, int port,
           const std::function<void(int)>& on_listening);

// Whether a browser page of this origin may read the answers: the desktop window's origins
// ("norvale://localhost", "http://127.0.0.1[:port]", "http://localhost[:port]") and the
// service's own ("http://" + the request's Host).
bool allowed_origin(const std::string& origin, const std::string& host);

// Percent-decoding of one path segment or query value.
std::string percent_decode(const std::string& text);

}  // namespace norvale
