// The front-end bundle updater: compares the web UI build published by the data service with
// the cached one, downloads and verifies a newer one into a folder of its own in the cache
// folder, switches "current.txt" to it only once it is complete, and reports on or clears that
// folder.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/result.h"

namespace norvale {

struct UpdateStatus {
  bool updated = false;
  std::string current, latest, notes, error;
};

// {updated, current, latest, notes, error} in that order.
nlohmann::ordered_json to_json(const UpdateStatus& status);

// How a check is bounded and whose signature a build must carry.
struct UpdateOptions {
  // Ed25519 public keys (PEM). With any, a build is taken only when its manifest carries a
  // signature by one of them ("X-Build-Signature") and the full digest and size of every file;
  // with none, a signature is not asked for and full digests are checked when present.
  std::vector<std::string> public_keys;
  // The whole check (connecting, the manifest and every file) ends this long after its start.
  std::chrono::milliseconds deadline = std::chrono::seconds(20);
  // A larger file (or manifest) is refused without reading on.
  size_t max_asset_bytes = 32 * 1024 * 1024;
};

// The public keys this host was built with (-DNORVALE_UPDATE_PUBLIC_KEY); none without it.
const std::vector<std::string>& built_in_update_keys();

// Runs one check against the data service named by the address file, with the public keys this
// host was built with; never fails (the reason a check stopped is in `error`).
UpdateStatus check_for_update();
UpdateStatus check_for_update(const UpdateOptions& options);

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

// {cacheDir, build (what current.txt names), files: [{name, size}] of the build shown}; never
// fails.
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
