// Whole-file reads and writes with the system's own error texts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "host/result.h"

namespace norvale {

// The file's bytes; fails on a missing file, a folder or a read error.
Result<std::string> read_file(const std::filesystem::path& path);

// Writes the bytes, creating or truncating the file.
Result<bool> write_file(const std::filesystem::path& path, std::string_view bytes);

// Writes the bytes to a temporary file beside `path` and renames it over `path`, so that a
// reader sees either the old or the new content, never a half-written file.
Result<bool> replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace norvale
