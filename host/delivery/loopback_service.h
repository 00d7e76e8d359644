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

// Starts serving `folder` on 127.0.0.1:17650, or on a port the system chooses when that one is
// taken; answers "http://127.0.0.1:{port}". The service runs until the process ends.
Result<std::string> start_loopback_service(const std::filesystem::path& folder);

// The Content-Type for a requested path, chosen by its ending in lower case.
const char* content_type_for(std::string_view path);

// The complete answer (head and body) to one request of the served folder.
std::string answer_request(const std::filesystem::path& folder, std::string_view request);

}  // namespace norvale
