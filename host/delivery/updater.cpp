#include "host/delivery/updater.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <system_error>

#include "host/address_file.h"
#include "host/delivery/http_client.h"
#include "host/platform/files.h"
#include "host/platform/paths.h"
#include "host/platform/text.h"

namespace norvale {
namespace fs = std::filesystem;

namespace {

constexpr int kManifestTimeoutSeconds = 8;
constexpr int kAssetTimeoutSeconds = 60;

std::string read_current_build(const fs::path& folder) {
  auto text = read_file(folder / "current.txt");
  if (!text) return {};
  return std::string(trim_whitespace(text.value()));
}

// A manifest field as text; absent or not a string counts as empty.
std::string text_field(const nlohmann::json& manifest, const char* key) {
  if (!manifest.is_object()) return {};
  auto it = manifest.find(key);
  if (it == manifest.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// Downloads, verifies and installs one asset; answers the error text that ends the check.
std::optional<std::string> install_asset(const Endpoint& endpoint, const fs::path& folder,
                                         const nlohmann::json& manifest, const char* key) {
  const std::string name = text_field(manifest, key);
  if (name.empty()) return std::nullopt;
  if (!is_valid_asset_name(name)) return "资源名不合法: " + name;

  auto response = http_get(endpoint, "/api/client-asset/" + name, kAssetTimeoutSeconds);
  if (!response) return "下载 " + name + " 失败: " + response.error();
  if (response.value().status != 200 || response.value().body.empty()) {
    return "下载 " + name + " 失败（HTTP " + std::to_string(response.value().status) + "）";
  }
  const std::string& body = response.value().body;

  const std::string expected = text_field(manifest, (std::string(key) + "Hash").c_str());
  if (!expected.empty()) {
    const std::string actual = short_sha256(body);
    if (actual != expected) {
      std::error_code ignored;
      fs::remove(folder / name, ignored);
      return name + " 下载不完整（校验 " + actual + " ≠ " + expected + "），本次跳过更新";
    }
  }
  auto written = replace_file(folder / name, body);
  if (!written) return "写入 " + name + " 失败: " + written.error();
  return std::nullopt;
}

}  // namespace

fs::path build_folder(const fs::path& cache, std::string_view build_id) {
  return cache / "builds" / std::string(build_id);
}

bool is_valid_build_id(std::string_view build_id) {
  if (build_id.empty() || build_id.size() > 100 || build_id == "." || build_id == "..") {
    return false;
  }
  return std::all_of(build_id.begin(), build_id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '_' || c == '-';
  });
}

bool is_complete_build(const fs::path& folder) {
  auto page = read_file(folder / "index.html");
  if (!page) return false;
  const std::string& text = page.value();
  for (const std::string_view marker : {"src=\"./", "href=\"./"}) {
    for (size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + marker.size())) {
      const size_t start = at + marker.size();
      const size_t end = text.find('"', start);
      if (end == std::string::npos) return false;
      const std::string name = text.substr(start, end - start);
      if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
        return false;
      }
      std::error_code ec;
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
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '"' || c == '<' || c == '>') return false;
  }
  return true;
}

std::string short_sha256(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < 4 && i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

std::string start_page_html(std::string_view js, std::string_view css) {
  std::string link;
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
  const fs::path folder = cache_folder();
  UpdateStatus status;
  status.current = read_current_build(folder);
  const auto skip = [&](const std::string& why) {
    status.error = "跳过更新（" + why + "）";
    return status;
  };

  auto base = server_base_from_config_text(read_server_config_text(false));
  if (!base) return skip(base.error());
  auto endpoint = split_base_address(base.value());
  if (!endpoint) return skip(endpoint.error());
  const Endpoint& server = endpoint.value();

  auto response = http_get(server, "/api/client-version", kManifestTimeoutSeconds);
  if (!response) return skip(response.error());
  if (response.value().status != 200) {
    return skip("服务器返回 " + std::to_string(response.value().status));
  }
  nlohmann::json manifest;
  try {
    manifest = nlohmann::json::parse(response.value().body);
  } catch (const nlohmann::json::exception& e) {
    return skip(std::string("清单解析失败: ") + e.what());
  }
  const bool published = manifest.is_object() && manifest.contains("ok") &&
                         manifest["ok"].is_boolean() && manifest["ok"].get<bool>();
  if (!published) return skip("服务器未发布版本");

  status.latest = text_field(manifest, "buildId");
  status.notes = text_field(manifest, "notes");
  if (status.latest.empty() || status.latest == status.current) return status;

  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    status.error = "创建缓存目录失败: " + ec.message();
    return status;
  }
  for (const char* key : {"js", "css"}) {
    if (auto error = install_asset(server, folder, manifest, key)) {
      status.error = *error;
      return status;
    }
  }
  const std::string page = start_page_html(text_field(manifest, "js"), text_field(manifest, "css"));
  auto page_written = replace_file(folder / "index.html", page);
  if (!page_written) {
    status.error = "写入 index.html 失败: " + page_written.error();
    return status;
  }
  fs::create_directories(folder, ec);
  replace_file(folder / "current.txt", status.latest);  // a failure only costs a re-download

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
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code size_ec;
    const auto size = it->file_size(size_ec);
    files.push_back({{"name", utf8_lossy(it->path().filename().string())},
                     {"size", size_ec ? std::uintmax_t{0} : size}});
  }
  info["files"] = std::move(files);
  return info;
}

Result<std::string> clear_cache() {
  const fs::path folder = cache_folder();
  std::error_code ec;
  fs::remove_all(folder, ec);  // a missing folder is no error
  if (ec) return Result<std::string>::failure("删除失败: " + ec.message());
  return Result<std::string>::success("已清除 " + folder.string());
}

}  // namespace norvale
