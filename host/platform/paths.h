// Where the host finds and keeps its files: environment, user folders, the executable's folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace norvale {

inline constexpr const char* kProductName = "诺维电竞仪表盘";
inline constexpr const char* kAppIdentifier = "com.norvale.esports.dashboard";

// The variable's value; nullopt when it is absent or its value is not valid UTF-8.
std::optional<std::string> env_var(const char* name);

// The user's roaming application-data folder: APPDATA when set, else $XDG_CONFIG_HOME,
// else ~/.config. An empty value counts as not set. nullopt when none is known.
std::optional<std::filesystem::path> roaming_base();

// The user's local application-data folder: LOCALAPPDATA when set, else $XDG_DATA_HOME,
// else ~/.local/share. An empty value counts as not set. nullopt when none is known.
std::optional<std::filesystem::path> local_base();

// The system's temporary folder ($TMPDIR, else /tmp).
std::filesystem::path temp_dir();

// The folder holding the running executable (from /proc/self/exe).
std::optional<std::filesystem::path> executable_dir();

// The process's current working folder.
std::optional<std::filesystem::path> current_dir();

}  // namespace norvale
