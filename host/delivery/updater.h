// The front-end bundle updater: compares the web UI build published by the data service with
// the cached one, downloads and verifies a newer one into the cache folder, and reports on or
// clears that folder.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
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
