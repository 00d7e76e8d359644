// The front-end bundle updater: compares the web UI build published by the data service with
// the cached one, downloads and verifies a newer one into the cache folder, and reports on or
// clears that folder.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "host/result.h"

namespace norvale {

struct UpdateStatus {
  bool updated = false;
  std::string current, latest, notes, error;
};

// {updated, current, latest, notes, error} in that order.
nlohmann::ordered_json to_json(const UpdateStatus& status);

// Runs one check against the data service named by the address file; never fails (the reason a
// check stopped is in `error`).
UpdateStatus check_for_update();

// The cache folder: <local app-data>/诺维电竞仪表盘/client, else <executable folder>/client,
// else "client" under the current folder.
std::filesystem::path cache_folder();

// Where the build with this identifier lives in the cache folder: builds/<id>.
std::filesystem::path build_folder(const std::filesystem::path& cache, std::string_view build_id);

// Whether a build identifier may name a folder: 1 to 100 of A-Z a-z 0-9 . _ -, not "." or "..".
bool is_valid_build_id(std::string_view build_id);

// Whether the folder holds "index.html" and every file its start page names as "./{name}".
bool is_complete_build(const std::filesystem::path& folder);

// The folder of the build to show: the build that "current.txt" names when its folder is
// complete; else the cache folder itself when it holds a complete build of the flat layout of
// earlier versions; else nothing (the build carried in the executable is shown). Read afresh at
// every call, so that a build switched in by a later check is what the next page load gets.
std::optional<std::filesystem::path> current_build_folder(const std::filesystem::path& cache);

// {cacheDir, build, files: [{name, size}]}; never fails.
nlohmann::ordered_json cache_info();

// Deletes the cache folder; answers "已清除 {folder}" (also when it did not exist).
Result<std::string> clear_cache();

// The start page for a build with the given script and style-sheet names.
std::string start_page_html(std::string_view js, std::string_view css);

// The first 8 lower-case hexadecimal digits of the SHA-256 digest of the bytes.
std::string short_sha256(std::string_view bytes);

// Whether a manifest's asset name may be downloaded and written into the cache folder.
bool is_valid_asset_name(std::string_view name);

}  // namespace norvale
