/*
 * Finds folders from the environment and the host's own locations, turning every failed lookup
 * into nullopt, or into /tmp for the temporary folder, rather than an error. env_var filters out
 * values that are not valid UTF-8. user_base then tries a Windows-style variable, an XDG variable
 * and a HOME-relative fallback, in that order.
 */
#include "host/platform/paths.h"

#include <cstdlib>
#include <system_error>

#include "host/platform/text.h"

namespace norvale {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> non_empty_var(const char* name) {
  auto value = env_var(name);
  if (!value || value->empty()) return std::nullopt;
  return fs::path(*value);
}

// For example, with APPDATA unset, XDG_CONFIG_HOME empty and HOME=/home/u, roaming_base yields
// /home/u/.config.
std::optional<fs::path> user_base(const char* windows_name, const char* xdg_name,
                                  const char* home_relative) {
  if (auto p = non_empty_var(windows_name)) return p;
  if (auto p = non_empty_var(xdg_name)) return p;
  if (auto home = non_empty_var("HOME")) return *home / home_relative;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> env_var(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::optional<fs::path> roaming_base() {
  return user_base("APPDATA", "XDG_CONFIG_HOME", ".config");
}

std::optional<fs::path> local_base() {
  return user_base("LOCALAPPDATA", "XDG_DATA_HOME", ".local/share");
}

fs::path temp_dir() {
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  // An empty answer is treated like an error, so callers always get a folder to use.
  if (ec || dir.empty()) return fs::path("/tmp");
  return dir;
}

std::optional<fs::path> executable_dir() {
  std::error_code ec;
  // Where /proc is not mounted the link cannot be read and the answer is nullopt.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

std::optional<fs::path> current_dir() {
  std::error_code ec;
  fs::path dir = fs::current_path(ec);
  if (ec) return std::nullopt;
  return dir;
}

}  // namespace norvale
