// Whole-file reads and writes with the system's own error texts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "host/result.h"

namespace norvale {

// The file's bytes; fails on a missing file, a folder or a read error.
Result<std::string> read_file(const std::filesystem::path& path);

// Whether a write answers only once its bytes (and, for a replacement, the rename) are on the
// disk, so that a power cut right after cannot take them back.
enum class Durability { kCached, kSynced };

// Writes the bytes, creating or truncating the file.
Result<bool> write_file(const std::filesystem::path& path, std::string_view bytes,
                        Durability durability = Durability::kCached);

// Writes the bytes to a temporary file beside `path` and renames it over `path`, so that a
// reader sees either the old or the new content, never a half-written file.
Result<bool> replace_file(const std::filesystem::path& path, std::string_view bytes,
                          Durability durability = Durability::kCached);

// Flushes a folder's entries (new files, renames) to the disk; a failure is ignored.
void sync_folder(const std::filesystem::path& folder);

}  // namespace norvale
