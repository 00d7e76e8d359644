/*
 * Checks the data service for a newer web UI build and installs it into the cache folder.
 * check_for_update reads the address file, fetches the manifest, checks its signature when keys
 * are configured, then has fetch_asset download and verify the script and style sheet before
 * building the start page and handing everything to install_build. A Check value carries the
 * endpoint, a reference to the options and one absolute deadline, which every request shares
 * through limits(). current_build_folder decides which folder is shown, preferring the build that
 * current.txt names and falling back to the flat layout. Failures come back as text in
 * UpdateStatus::error.
 */
#include "host/delivery/updater.h"

#include <algorithm>
#include <system_error>

#include "host/address_file.h"
#include "host/delivery/build_install.h"
#include "host/delivery/build_signature.h"
#include "host/delivery/http_client.h"
#include "host/platform/files.h"
#include "host/platform/paths.h"
#include "host/platform/text.h"

namespace norvale {
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kManifestTimeoutSeconds = 8;
constexpr int kAssetTimeoutSeconds = 60;
constexpr const char* kSignatureHeader = "X-Build-Signature";
constexpr const char* kSignatureFailed = "签名校验失败: ";

// A missing or unreadable current.txt gives "", which is_valid_build_id rejects; surrounding
// whitespace such as a trailing newline is trimmed so it cannot spoil the identifier.
std::string read_current_build(const fs::path& folder) {
  auto text = read_file(folder / "current.txt");
  if (!text) return {};
  return std::string(trim_whitespace(text.value()));
}

// A manifest field as text; absent or not a string counts as empty.
std::string text_field(const nlohmann::json& manifest, const char* key) {
  // A manifest that is not an object, for example a JSON array, yields "" for every field.
  if (!manifest.is_object()) return {};
  auto it = manifest.find(key);
  if (it == manifest.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// A manifest field as a byte count; absent or not a whole number counts as nothing.
std::optional<uint64_t> size_field(const nlohmann::json& manifest, const std::string& key) {
  if (!manifest.is_object()) return std::nullopt;
  auto it = manifest.find(key);
  // Only non-negative whole numbers count, so a negative or fractional size, or one written as a
  // string, is treated as absent. Unsigned manifests then skip the size check, and signed ones are
  // refused by missing_full_digests.
  if (it == manifest.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<uint64_t>();
}

// One check's context: the data service, its deadline and what it must verify.
struct Check {
  Endpoint server;
  // Held by reference, so a Check must not outlive the options passed to check_for_update; it
  // lives only inside that call.
  const UpdateOptions& options;
  // Computed once from the start of the check, so the manifest and both assets draw on one shared
  // time budget.
  Clock::time_point deadline;

  bool timed_out() const { return Clock::now() >= deadline; }
  std::string timeout_text() const {
    // Rounded up to whole seconds: 20000 ms reads "20", and 1500 ms reads "2".
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(options.deadline).count();
    return "更新检查超时（" + std::to_string(seconds) + " 秒）";
  }
  // The same limits go to the manifest request, so max_asset_bytes bounds the manifest too.
  HttpLimits limits() const { return HttpLimits{deadline, options.max_asset_bytes}; }
  bool signed_builds() const { return !options.public_keys.empty(); }
};

// Downloads one asset into memory and verifies it against the manifest; answers the error text
// that ends the check.
std::optional<std::string> fetch_asset(const Check& check, const nlohmann::json& manifest,
                                       const std::string& key, BuildFile& asset) {
  // The name is stored before validation so that each error text can show it.
  asset.name = text_field(manifest, key.c_str());
  const std::string& name = asset.name;
  if (!is_valid_asset_name(name)) return "资源名不合法: " + name;

  auto response =
      http_get(check.server, "/api/client-asset/" + name, kAssetTimeoutSeconds, check.limits());
  if (!response) {
    return "下载 " + name +
           " 失败: " + (check.timed_out() ? check.timeout_text() : response.error());
  }
  // An empty body counts as a failed download even when the status is 200.
  if (response.value().status != 200 || response.value().body.empty()) {
    return "下载 " + name + " 失败（HTTP " + std::to_string(response.value().status) + "）";
  }
  asset.bytes = std::move(response).value().body;
  const std::string& body = asset.bytes;

  // For example, 1000 bytes read against a manifest size of 1024 gives "1000 ≠ 1024". When builds
  // are signed, the mismatch is reported as a signature failure because the size came from the
  // signed manifest.
  if (const auto size = size_field(manifest, key + "Size"); size && *size != body.size()) {
    const std::string sizes = std::to_string(body.size()) + " ≠ " + std::to_string(*size);
    if (check.signed_builds()) {
      return kSignatureFailed + name + " 的大小与签名清单不符（" + sizes + " 字节）";
    }
    return name + " 下载不完整（大小 " + sizes + " 字节），本次跳过更新";
  }
  // Computed once; the short check below compares only its first 8 hex digits against the Hash
  // field.
  const std::string digest = sha256_hex(body);  // the full digest, and its start for the short one
  if (const std::string full = text_field(manifest, (key + "Sha256").c_str()); !full.empty()) {
    if (digest != full) {
      if (check.signed_builds()) return kSignatureFailed + name + " 的 SHA-256 与签名清单不符";
      return name + " 下载不完整（校验 " + digest + " ≠ " + full + "），本次跳过更新";
    }
  }
  // This check runs even after a full digest has matched, and a mismatch here is always reported
  // as an incomplete download, even for signed builds.
  const std::string expected = text_field(manifest, (key + "Hash").c_str());
  if (!expected.empty()) {
    const std::string actual = digest.substr(0, 8);
    if (actual != expected) {
      return name + " 下载不完整（校验 " + actual + " ≠ " + expected + "），本次跳过更新";
    }
  }
  return std::nullopt;
}

// What a signed manifest lacks of the full digests and sizes; nothing when it has them all.
std::optional<std::string> missing_full_digests(const nlohmann::json& manifest) {
  std::vector<std::string> missing;
  // Only assets that the manifest names need digests, so a manifest without css needs no cssSha256
  // or cssSize.
  for (const char* key : {"js", "css"}) {
    if (text_field(manifest, key).empty()) continue;
    const std::string digest = std::string(key) + "Sha256";
    const std::string size = std::string(key) + "Size";
    if (!is_sha256_hex(text_field(manifest, digest.c_str()))) missing.push_back(digest);
    if (!size_field(manifest, size)) missing.push_back(size);
  }
  if (missing.empty()) return std::nullopt;
  std::string list;
  // Names are joined with "、", for example "jsSha256、jsSize".
  for (const auto& field : missing) list += (list.empty() ? "" : "、") + field;
  return "清单缺少完整校验值（" + list + "）";
}

}  // namespace

fs::path build_folder(const fs::path& cache, std::string_view build_id) {
  return cache / "builds" / std::string(build_id);
}

bool is_valid_build_id(std::string_view build_id) {
  // "." and ".." are rejected separately because '.' is an allowed character.
  if (build_id.empty() || build_id.size() > 100 || build_id == "." || build_id == "..") {
    return false;
  }
  return std::all_of(build_id.begin(), build_id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

bool is_complete_build(const fs::path& folder) {
  auto page = read_file(folder / "index.html");
  if (!page) return false;
  const std::string& text = page.value();
  // Each src="./ or href="./ occurrence is read up to the next quote; src="./index-ab.js" checks
  // folder/index-ab.js. A name with '/' or ".." marks the build incomplete rather than being
  // looked up. A page with no such references counts as complete.
  for (const std::string_view marker : {"src=\"./", "href=\"./"}) {
    for (size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + marker.size())) {
      const size_t start = at + marker.size();
      const size_t end = text.find('"', start);
      if (end == std::string::npos) return false;
      const std::string name = text.substr(start, end - start);
      if (name.empty() || name.find('/') != std::string::npos ||
          name.find("..") != std::string::npos) {
        return false;
      }
      std::error_code ec;
      // The error_code form makes an unreadable path count as missing instead of throwing.
      if (!fs::is_regular_file(folder / name, ec)) return false;
    }
  }
  return true;
}

std::optional<fs::path> current_build_folder(const fs::path& cache) {
  const std::string current = read_current_build(cache);
  if (is_valid_build_id(current)) {
    const fs::path folder = build_folder(cache, current);
    if (is_complete_build(folder)) return folder;
  }
  // This is the flat layout, with the build's files directly in the cache folder.
  if (is_complete_build(cache)) return cache;
  return std::nullopt;
}

nlohmann::ordered_json to_json(const UpdateStatus& status) {
  nlohmann::ordered_json j;
  j["updated"] = status.updated;
  j["current"] = status.current;
  j["latest"] = status.latest;
  j["notes"] = status.notes;
  j["error"] = status.error;
  return j;
}

fs::path cache_folder() {
  // Like the local folder of the address file, except that without a local app-data folder
  // the cache sits beside the executable rather than in the temporary folder.
  if (auto base = local_base()) return *base / kProductName / "client";
  // Without a local app-data folder, the executable's folder is tried next, then the current
  // folder, and finally a relative "client".
  if (auto exe = executable_dir()) return *exe / "client";
  if (auto cwd = current_dir()) return *cwd / "client";
  return fs::path("client");
}

bool is_valid_asset_name(std::string_view name) {
  if (!(name.ends_with(".js") || name.ends_with(".css"))) return false;
  if (!name.starts_with("index-")) return false;
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
    return false;
  }
  if (name.find("..") != std::string_view::npos) return false;
  // The name travels in a request line and in an attribute of the start page: nothing that
  // would end either early.
  for (const char c : name) {
    // The cast keeps bytes of 0x80 and above from comparing as negative, so UTF-8 names pass while
    // space and control characters do not.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '"' || c == '<' || c == '>') return false;
  }
  return true;
}

std::string short_sha256(std::string_view bytes) {
  return sha256_hex(bytes).substr(0, 8);
}

std::string start_page_html(std::string_view js, std::string_view css) {
  std::string link;
  // Without a style sheet, the head carries no link element.
  if (!css.empty()) link = "<link rel=\"stylesheet\" href=\"./" + std::string(css) + "\">";
  return "<!DOCTYPE html>\n"
         "<html lang=\"zh-CN\">\n"
         "<head>\n"
         "<meta charset=\"UTF-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
         "<title>诺维电竞仪表盘</title>\n" +
         link +
         "\n"
         "</head>\n"
         "<body>\n"
         "<div id=\"root\"></div>\n"
         "<script type=\"module\" src=\"./" +
         std::string(js) +
         "\"></script>\n"
         "</body>\n"
         "</html>";
}

UpdateStatus check_for_update() {
  UpdateOptions options;
  // When the host was built without keys, the list is empty and no signature is asked for.
  options.public_keys = built_in_update_keys();
  return check_for_update(options);
}

UpdateStatus check_for_update(const UpdateOptions& options) {
  // The start time is taken before the address file is read, so the deadline also covers reading
  // the configuration.
  const auto started = Clock::now();
  const fs::path folder = cache_folder();
  UpdateStatus status;
  // This is taken from current.txt even when that build's folder is incomplete.
  status.current = read_current_build(folder);
  // Returns a copy of the status with the reason wrapped as "跳过更新（…）". Signature and asset
  // failures bypass this and set their own text.
  const auto skip = [&](const std::string& why) {
    status.error = "跳过更新（" + why + "）";
    return status;
  };

  auto base = server_base_from_config_text(read_server_config_text(false));
  if (!base) return skip(base.error());
  auto endpoint = split_base_address(base.value());
  if (!endpoint) return skip(endpoint.error());
  const Check check{endpoint.value(), options, started + options.deadline};

  auto response =
      http_get(check.server, "/api/client-version", kManifestTimeoutSeconds, check.limits());
  // Once the deadline has passed, the timeout text replaces the transport error.
  if (!response) return skip(check.timed_out() ? check.timeout_text() : response.error());
  if (response.value().status != 200) {
    return skip("服务器返回 " + std::to_string(response.value().status));
  }
  // The signature is checked over these exact received bytes, not over the parsed JSON.
  const std::string& manifest_bytes = response.value().body;
  nlohmann::json manifest;
  try {
    manifest = nlohmann::json::parse(manifest_bytes);
  } catch (const nlohmann::json::exception& e) {
    return skip(std::string("清单解析失败: ") + e.what());
  }
  // Only a boolean true publishes; "ok": 1 counts as unpublished.
  const bool published = manifest.is_object() && manifest.contains("ok") &&
                         manifest["ok"].is_boolean() && manifest["ok"].get<bool>();
  if (!published) return skip("服务器未发布版本");

  // Nothing of a manifest is taken before its signature is known to be good.
  if (check.signed_builds()) {
    auto problem = signature_problem(manifest_bytes, response.value().header(kSignatureHeader),
                                     options.public_keys);
    // Digests are examined only when the signature is already good, so the first problem found is
    // the one reported.
    if (!problem) problem = missing_full_digests(manifest);
    if (problem) {
      status.error = kSignatureFailed + *problem;
      return status;
    }
  }

  status.latest = text_field(manifest, "buildId");
  status.notes = text_field(manifest, "notes");
  // A manifest without a buildId ends the check quietly, with no error.
  if (status.latest.empty()) return status;
  if (!is_valid_build_id(status.latest)) {
    status.error = "版本号不合法: " + status.latest;
    return status;
  }
  // Nothing is downloaded when current.txt already names the latest build and some complete build,
  // including the flat fallback, is found to show.
  if (status.latest == status.current && current_build_folder(folder)) return status;
  // A build without a script would show a blank window.
  if (text_field(manifest, "js").empty()) return skip("清单里没有脚本文件");

  std::vector<BuildFile> assets;
  // The script is fetched before the style sheet; the first asset that fails ends the check before
  // anything is installed.
  for (const std::string key : {"js", "css"}) {
    if (text_field(manifest, key.c_str()).empty()) continue;
    BuildFile asset;
    if (auto error = fetch_asset(check, manifest, key, asset)) {
      status.error = *error;
      return status;
    }
    assets.push_back(std::move(asset));
  }

  const std::string page = start_page_html(text_field(manifest, "js"), text_field(manifest, "css"));
  // status.current moves to the new build only after install_build reports no error.
  if (auto error = install_build(folder, status.latest, status.current, assets, page)) {
    status.error = *error;
    return status;
  }
  status.current = status.latest;
  status.updated = true;
  return status;
}

nlohmann::ordered_json cache_info() {
  const fs::path folder = cache_folder();
  nlohmann::ordered_json info;
  info["cacheDir"] = utf8_lossy(folder.string());
  info["build"] = read_current_build(folder);
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  if (const auto shown = current_build_folder(folder)) {
    std::error_code ec;
    // Iteration stops quietly at its first error. Only regular files are listed, and a file whose
    // size cannot be read is reported as 0.
    for (fs::directory_iterator it(*shown, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code file_ec;
      if (!it->is_regular_file(file_ec)) continue;
      const auto size = it->file_size(file_ec);
      files.push_back({{"name", utf8_lossy(it->path().filename().string())},
                       {"size", file_ec ? std::uintmax_t{0} : size}});
    }
  }
  info["files"] = std::move(files);
  return info;
}

Result<std::string> clear_cache() {
  const fs::path folder = cache_folder();
  std::error_code ec;
  // remove_all on a folder that does not exist removes nothing and sets no error.
  fs::remove_all(folder, ec);  // a missing folder is no error
  if (ec) return Result<std::string>::failure("删除失败: " + ec.message());
  return Result<std::string>::success("已清除 " + folder.string());
}

}  // namespace norvale
