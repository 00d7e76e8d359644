// The web UI carried inside the executable: its files, Brotli-compressed at build time into a
// generated source (embedded_web.cpp), decompressed when the web view asks for them.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "host/result.h"

namespace norvale {

struct EmbeddedFile {
  std::string_view path;  // "index.html", "assets/index-1a2b3c.js", without a leading "/"
  const unsigned char* data;
  std::size_t size;           // compressed
  std::size_t original_size;  // after decompression
};

// The files of the build carried in this executable (defined by the generated source, which
// only the desktop executable links).
std::span<const EmbeddedFile> embedded_web_files();

// The file for a request path such as "/", "/index.html" or "/assets/a.js?v=1"; "/" and the
// empty path mean "index.html". nullptr when there is none.
const EmbeddedFile* find_embedded_file(std::span<const EmbeddedFile> files, std::string_view path);

// The file's bytes.
Result<std::string> decompress_embedded_file(const EmbeddedFile& file);

// The MIME type for a file name, by its extension.
std::string_view mime_type_for(std::string_view path);

}  // namespace norvale
