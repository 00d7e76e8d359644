#include "host/shell/page_files.h"

#include <system_error>

#include "host/delivery/loopback_service.h"
#include "host/delivery/updater.h"
#include "host/platform/files.h"
#include "host/shell/bridge.h"

namespace norvale {
namespace fs = std::filesystem;

namespace {

// A path whose last part has no "." names a route of the page, not a file.
bool is_route(std::string_view path) {
  const std::string_view last = path.substr(path.find_last_of('/') + 1);
  return last.find('.') == std::string_view::npos;
}

// The path as a name inside a build folder; nothing when it could lead out of it.
std::optional<std::string> relative_name(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return std::string(kEmbeddedStartPage);
  if (path.find("..") != std::string_view::npos || path.find('\\') != std::string_view::npos ||
      path.find('\0') != std::string_view::npos || path.find(':') != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(path);
}

std::optional<PageFile> from_folder(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  if (!fs::is_regular_file(folder / name, ec)) return std::nullopt;
  auto bytes = read_file(folder / name);
  if (!bytes) return std::nullopt;
  return PageFile{content_type_for(name), std::move(bytes).value()};
}

std::optional<PageFile> from_embedded(std::span<const EmbeddedFile> embedded,
                                      std::string_view path) {
  const EmbeddedFile* file = find_embedded_file(embedded, path);
  if (file == nullptr && is_route(path)) file = find_embedded_file(embedded, kEmbeddedStartPage);
  if (file == nullptr) return std::nullopt;
  auto bytes = decompress_embedded_file(*file);
  if (!bytes) return std::nullopt;
  return PageFile{std::string(mime_type_for(file->path)), std::move(bytes).value()};
}

}  // namespace

Result<PageFile> page_scheme_file(const std::optional<fs::path>& build,
                                  std::span<const EmbeddedFile> embedded, std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  const auto missing = [&] {
    return Result<PageFile>::failure("找不到页面文件: " + std::string(path));
  };
  if (build) {
    const auto name = relative_name(is_route(path) ? std::string_view("/") : path);
    if (!name) return missing();
    if (auto file = from_folder(*build, *name)) return Result<PageFile>::success(*file);
    // The other builds the updater keeps beside this one.
    const fs::path builds = build->parent_path();
    if (builds.filename() == "builds") {
      std::error_code ec;
      for (fs::directory_iterator it(builds, ec), end; !ec && it != end; it.increment(ec)) {
        // Not this build, and only complete builds: a folder a check is still filling has a
        // name no build identifier can have.
        if (it->path() == *build || !is_valid_build_id(it->path().filename().string()) ||
            !is_complete_build(it->path())) {
          continue;
        }
        if (auto file = from_folder(it->path(), *name)) return Result<PageFile>::success(*file);
      }
    }
  }
  if (auto file = from_embedded(embedded, path)) return Result<PageFile>::success(*file);
  return missing();
}

}  // namespace norvale
