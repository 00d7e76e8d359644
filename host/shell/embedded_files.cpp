/*
 * Serves the web UI built into the executable: find_embedded_file maps a request path to a table
 * entry, decompress_embedded_file expands it with Brotli into a buffer of its recorded size, and
 * mime_type_for picks the type from the name.
 */
#include "host/shell/embedded_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace norvale {

const EmbeddedFile* find_embedded_file(std::span<const EmbeddedFile> files, std::string_view path) {
  // "/assets/a.js?v=1" becomes "assets/a.js": query and fragment go first, then leading slashes;
  // "/" ends empty and means index.html.
  path = path.substr(0, path.find_first_of("?#"));
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  const auto it = std::find_if(files.begin(), files.end(),
                               [&](const EmbeddedFile& file) { return file.path == path; });
  return it == files.end() ? nullptr : &*it;
}

Result<std::string> decompress_embedded_file(const EmbeddedFile& file) {
  // decoded_size goes in as the buffer's capacity and comes out as the bytes written; output
  // shorter than original_size, or needing more room, is a damaged file.
  std::string out(file.original_size, '\0');
  std::size_t decoded_size = out.size();
  const auto status = BrotliDecoderDecompress(file.size, file.data, &decoded_size,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != file.original_size) {
    return Result<std::string>::failure("内置页面文件损坏: " + std::string(file.path));
  }
  return Result<std::string>::success(std::move(out));
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
  }};
  // Only the lowercased name after the last "/" counts, so "A.PNG" gives image/png; a name that is
  // only the extension, such as ".js", is not matched.
  std::string lower(path.substr(
      path.find_last_of("/") == std::string_view::npos ? 0 : path.find_last_of("/") + 1));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [extension, type] : kTypes) {
    if (lower.size() > extension.size() && lower.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

}  // namespace norvale
