// The loopback file service: serves the cached web UI build over HTTP on 127.0.0.1, one answer
// per connection, with a fallback to the start page for paths it does not find.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/result.h"

namespace norvale {

inline constexpr uint16_t kLoopbackPreferredPort = 17650;

// Starts serving the cache folder's current build (found afresh at every request, so that a
// build switched in later is what the next page load gets) on 127.0.0.1:17650, or on a port the
// system chooses when that one is taken; answers "http://127.0.0.1:{port}". Fails when the
// cache holds no complete build. The service runs until the process ends.
Result<std::string> start_loopback_service(const std::filesystem::path& cache);

// The Content-Type for a requested path, chosen by its ending in lower case.
const char* content_type_for(std::string_view path);

// One file's answer for a request target ("/", "/index.html", "/assets/a.js?v=1#x", a route).
struct FileAnswer {
  int status = 200;  // 200, 403 or 404
  std::string content_type;
  std::string body;
};

// The served folder's answer for a target: the file it names, else the start page (routes and
// missing files alike), else 404 "not found"; a target leading out of the folder gets 403
// "forbidden".
FileAnswer answer_file(const std::filesystem::path& folder, std::string_view target);

// The complete answer (head and body) to one request of the served folder.
std::string answer_request(const std::filesystem::path& folder, std::string_view request);

}  // namespace norvale
