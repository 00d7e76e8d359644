// `norvale-data-service backup FILE`: a consistent copy of the service's SQLite file, taken with
// SQLite's online backup while the service may be running and writing.
#pragma once

#include <filesystem>
#include <string>

namespace norvale {

// Copies `database` into `target`: first into a temporary file beside `target`, synced, then
// renamed over it, so that `target` is never a half-written copy. Answers "" on success, else
// what went wrong (and leaves no temporary file behind).
std::string backup_database(const std::filesystem::path& database,
                            const std::filesystem::path& target);

}  // namespace norvale
