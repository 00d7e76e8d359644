#include "service/publish.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "service/crypto.h"
#include "service/records.h"

namespace norvale {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::optional<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string folder_name(const std::string& build_id) {
  std::string out;
  for (char c : build_id) {
    bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    out += plain ? c : '_';
  }
  if (out.empty() || out == "." || out == "..") out = "build";
  return out;
}

// A published build's file for a manifest name: in assets/ as Vite writes it, else at the top.
std::optional<fs::path> build_asset(const fs::path& folder, const std::string& name) {
  for (const auto& candidate : {folder / "assets" / name, folder / name}) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

bool valid_asset_name(const std::string& name) {
  if (!ends_with(name, ".js") && !ends_with(name, ".css")) return false;
  if (name.rfind("index-", 0) != 0) return false;
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos;
}

std::string content_type_for(const fs::path& file) {
  std::string ext = file.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".json" || ext == ".map") return "application/json; charset=utf-8";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".gif") return "image/gif";
  if (ext == ".webp") return "image/webp";
  if (ext == ".ico") return "image/x-icon";
  if (ext == ".woff2") return "font/woff2";
  if (ext == ".woff") return "font/woff";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

Publisher::Publisher(fs::path data_dir) : root_(std::move(data_dir) / "publish") {}

Result<Json> Publisher::publish(const fs::path& dist) {
  fs::path manifest_file = dist / "assets" / "client-version.json";
  auto text = read_file(manifest_file);
  if (!text) return Result<Json>::failure("找不到 " + manifest_file.string());
  Json manifest = Json::parse(*text, nullptr, false);
  if (!manifest.is_object()) {
    return Result<Json>::failure("client-version.json 不是合法的 JSON 对象");
  }
  auto field = [&](const char* key) {
    auto it = manifest.find(key);
    return (it != manifest.end() && it->is_string()) ? it->get<std::string>() : std::string();
  };
  std::string build_id = field("buildId");
  if (build_id.empty()) return Result<Json>::failure("client-version.json 缺少 buildId");
  if (field("js").empty()) return Result<Json>::failure("client-version.json 缺少 js");
  for (const char* key : {"js", "css"}) {
    std::string name = field(key);
    if (name.empty()) continue;
    if (!valid_asset_name(name)) return Result<Json>::failure("资源名不合法: " + name);
    auto file = build_asset(dist, name);
    if (!file) return Result<Json>::failure("找不到资源文件 " + name);
    std::string expected = field(std::string(key) == "js" ? "jsHash" : "cssHash");
    if (!expected.empty()) {
      std::string actual = sha256_hex(read_file(*file).value_or("")).substr(0, 8);
      if (actual != expected) {
        return Result<Json>::failure(name + " 的校验值不符（" + actual + " ≠ " + expected + "）");
      }
    }
  }
  if (!fs::is_regular_file(dist / "index.html")) {
    return Result<Json>::failure("找不到 " + (dist / "index.html").string());
  }

  // A build whose files have the digests of the current one is not stored again.
  if (auto now = current(); now && !field("jsHash").empty() && fs::is_directory(now->folder) &&
                            now->manifest.value("jsHash", "") == field("jsHash") &&
                            now->manifest.value("cssHash", "") == field("cssHash")) {
    Json same = now->manifest;
    same["unchanged"] = true;
    return Result<Json>::success(same);
  }

  // Copy into a fresh folder, then switch the current pointer by an atomic rename.
  std::error_code ec;
  fs::path builds = root_ / "builds";
  fs::create_directories(builds, ec);
  if (ec) return Result<Json>::failure("创建发布目录失败: " + ec.message());
  std::string folder = folder_name(build_id);
  fs::path staging = builds / (folder + ".tmp-" + new_record_id(""));
  fs::copy(dist, staging, fs::copy_options::recursive, ec);
  if (ec) {
    fs::remove_all(staging, ec);
    return Result<Json>::failure("复制前端文件失败: " + ec.message());
  }
  fs::path target = builds / folder;
  fs::remove_all(target, ec);
  fs::rename(staging, target, ec);
  if (ec) return Result<Json>::failure("发布失败: " + ec.message());

  manifest["ok"] = true;
  Json pointer = {{"folder", folder}, {"manifest", manifest}};
  fs::path temp = root_ / "current.json.tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << pointer.dump(2);
    if (!out) return Result<Json>::failure("写入 current.json 失败");
  }
  fs::rename(temp, root_ / "current.json", ec);
  if (ec) return Result<Json>::failure("写入 current.json 失败: " + ec.message());
  return Result<Json>::success(manifest);
}

std::optional<PublishedBuild> Publisher::current() const {
  auto text = read_file(root_ / "current.json");
  if (!text) return std::nullopt;
  Json pointer = Json::parse(*text, nullptr, false);
  if (!pointer.is_object() || !pointer.contains("manifest") ||
      !pointer.value("folder", Json()).is_string()) {
    return std::nullopt;
  }
  std::string folder = pointer["folder"].get<std::string>();
  if (folder != folder_name(folder)) return std::nullopt;
  return PublishedBuild{pointer["manifest"], root_ / "builds" / folder};
}

std::optional<fs::path> Publisher::asset(const std::string& name) const {
  if (!valid_asset_name(name)) return std::nullopt;
  auto build = current();
  if (!build) return std::nullopt;
  return build_asset(build->folder, name);
}

std::optional<fs::path> Publisher::site_file(const std::string& url_path) const {
  auto build = current();
  if (!build) return std::nullopt;
  fs::path index = build->folder / "index.html";
  fs::path relative;
  std::stringstream parts(url_path);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty() || part == ".") continue;
    // Anything that could leave the build folder gets the start page instead.
    if (part == ".." || part.find('\\') != std::string::npos ||
        part.find('\0') != std::string::npos) {
      return index;
    }
    relative /= part;
  }
  if (relative.empty()) return index;
  std::error_code ec;
  fs::path file = build->folder / relative;
  if (fs::is_regular_file(file, ec)) return file;
  return index;
}

}  // namespace norvale
