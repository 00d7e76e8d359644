/*
 * Finds, reads and writes the service address file and writes the support report. The folder
 * helpers return the resource folder (a process-wide override, else the executable's folder), the
 * roaming folder and the local folder (falling back to the temporary folder).
 * server_config_candidates lists the places to look in order, and read_server_config_text returns
 * the first usable text. server_base_from_config_text turns that text into a clean address.
 * Writing always targets the roaming folder, which is also the last place read.
 */
#include "host/address_file.h"

#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include "host/platform/files.h"
#include "host/platform/paths.h"
#include "host/platform/text.h"

namespace norvale {
namespace fs = std::filesystem;

namespace {

// Guards resource_override, which set_resource_folder may change while other threads call
// resource_folder.
std::mutex resource_mutex;
// nullopt means no override, so resource_folder falls back to executable_dir.
std::optional<fs::path> resource_override;

// JSON string content for the address: backslashes and double quotes escaped, and control
// characters too, so that whatever the page passes the file stays valid JSON on its five lines.
std::string escape_for_json_string(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace

std::optional<fs::path> resource_folder() {
  {
    // The lock lives in its own block so executable_dir runs without holding the mutex.
    std::lock_guard<std::mutex> lock(resource_mutex);
    if (resource_override) return resource_override;
  }
  return executable_dir();
}

void set_resource_folder(std::optional<fs::path> folder) {
  std::lock_guard<std::mutex> lock(resource_mutex);
  resource_override = std::move(folder);
}

std::optional<fs::path> roaming_folder() {
  auto base = roaming_base();
  if (!base) return std::nullopt;
  return *base / kAppIdentifier;
}

fs::path local_folder() {
  if (auto base = local_base()) return *base / kProductName;
  return temp_dir() / kProductName;
}

std::vector<fs::path> server_config_candidates(bool with_resource_folder) {
  std::vector<fs::path> list;
  if (with_resource_folder) {
    if (auto res = resource_folder()) {
      list.push_back(*res / kServerConfigFileName);
      list.push_back(*res / "_up_" / kServerConfigFileName);
    }
  }
  if (auto exe = executable_dir()) list.push_back(*exe / kServerConfigFileName);
  if (auto cwd = current_dir()) list.push_back(*cwd / kServerConfigFileName);
  if (auto roaming = roaming_folder()) list.push_back(*roaming / kServerConfigFileName);
  return list;
}

std::string read_server_config_text(bool with_resource_folder) {
  for (const auto& candidate : server_config_candidates(with_resource_folder)) {
    auto text = read_file(candidate);
    // A candidate that is unreadable, not UTF-8 or blank is skipped, so an empty file earlier in
    // the list does not hide a good one later.
    if (!text || !is_valid_utf8(text.value()) || is_blank(text.value())) continue;
    return std::move(text).value();
  }
  // An empty result means nothing usable was found. server_base_from_config_text reports blank
  // text as a failure.
  return {};
}

Result<std::string> server_base_from_config_text(std::string_view text) {
  using R = Result<std::string>;
  if (is_blank(text)) return R::failure("找不到 norvale-server.json");
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return R::failure(std::string("配置文件不是合法 JSON: ") + e.what());
  }
  const nlohmann::json* address = nullptr;
  if (doc.is_object()) {
    for (const char* key : {"base", "api"}) {
      auto it = doc.find(key);
      if (it != doc.end() && it->is_string()) {
        address = &*it;
        break;
      }
    }
  } else if (doc.is_string()) {
    address = &doc;
  }
  if (address == nullptr) return R::failure("配置里没有 base 字段");
  std::string_view value = trim_whitespace(address->get_ref<const std::string&>());
  while (!value.empty() && value.back() == '/') value.remove_suffix(1);
  return R::success(std::string(value));
}

Result<std::string> write_server_config(const std::string& base) {
  using R = Result<std::string>;
  const auto folder = roaming_folder();
  if (!folder) return R::failure("找不到 APPDATA 目录");
  std::error_code ec;
  // A folder that already exists is not an error here. Only a real creation failure sets ec.
  fs::create_directories(*folder, ec);
  if (ec) return R::failure("创建目录失败: " + ec.message());
  const fs::path file = *folder / kServerConfigFileName;
  // The address is escaped before it is spliced in, so quotes, backslashes or line breaks in it
  // cannot break the JSON.
  const std::string content =
      "{\n"
      "  \"_说明\": \"服务器地址配置（由软件写入）\",\n"
      "  \"base\": \"" +
      escape_for_json_string(base) +
      "\"\n"
      "}\n";
  auto written = write_file(file, content);
  if (!written) return R::failure("写入失败: " + written.error());
  return R::success(file.string());
}

Result<std::string> write_diag_report(const std::string& info) {
  using R = Result<std::string>;
  // local_folder always yields a path, so unlike the roaming case there is no missing-folder
  // failure.
  const fs::path folder = local_folder();
  std::error_code ec;
  fs::create_directories(folder, ec);  // a failure shows up as the write's own error
  const fs::path file = folder / kDiagFileName;
  auto written = write_file(file, info);
  if (!written) return R::failure(written.error());
  return R::success(file.string());
}

}  // namespace norvale
