// The data-service address file "norvale-server.json": where it is looked for, how the address
// is taken out of it, and how the host writes it; plus the support file "diag.json".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/result.h"

namespace norvale {

inline constexpr const char* kServerConfigFileName = "norvale-server.json";
inline constexpr const char* kDiagFileName = "diag.json";

// The folder the application's resources come from. The executable's folder unless the
// shell has named another one with set_resource_folder.
std::optional<std::filesystem::path> resource_folder();
void set_resource_folder(std::optional<std::filesystem::path> folder);

// Roaming folder (APPDATA + identifier) and local folder (LOCALAPPDATA + product name, or the
// temporary folder + product name when no local application-data folder is known).
std::optional<std::filesystem::path> roaming_folder();
std::filesystem::path local_folder();

// The places "norvale-server.json" is read from, in order. With the resource folder: the
// resource folder, its "_up_" sub-folder, then the executable's folder, the current folder and
// the roaming folder. Without it (before the shell exists) only the last three.
std::vector<std::filesystem::path> server_config_candidates(bool with_resource_folder);

// The text of the first candidate that is readable, valid UTF-8 and not blank, unchanged;
// empty when there is none.
std::string read_server_config_text(bool with_resource_folder);

// The address in the text: `base`, else `api`, else the text's own JSON string; trimmed and
// without trailing "/".
Result<std::string> server_base_from_config_text(std::string_view text);

// Writes the address file into the roaming folder; answers the written file's path.
Result<std::string> write_server_config(const std::string& base);

// Writes `info` unchanged to "diag.json" in the local folder; answers the written file's path.
Result<std::string> write_diag_report(const std::string& info);

}  // namespace norvale
