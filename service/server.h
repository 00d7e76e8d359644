// The HTTP side of the data service (cpp-httplib): /api to the Service, published builds
// to the Publisher, and the current build's files at / for browsers.
#pragma once

#include <functional>
#include <string>

#include "service/publish.h"
#include "service/service.h"

namespace norvale {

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
