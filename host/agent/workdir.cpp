#include "host/agent/workdir.h"

#include <filesystem>
#include <system_error>

#include "host/address_file.h"
#include "host/platform/text.h"

namespace norvale {

namespace fs = std::filesystem;

nlohmann::ordered_json prepare_agent_workdir(const std::optional<std::string>& path) {
  const std::string given = path ? std::string(trim_whitespace(*path)) : std::string();
  const fs::path folder = given.empty() ? local_folder() : fs::path(given);
  nlohmann::ordered_json answer;
  answer["ok"] = false;
  answer["path"] = folder.string();
  // A relative folder would depend on where the host happened to be started.
  if (!folder.is_absolute()) {
    answer["error"] = "工作目录必须是绝对路径: " + folder.string();
    return answer;
  }
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) {
      answer["error"] = "工作目录不是文件夹: " + folder.string();
      return answer;
    }
  } else if (!fs::create_directories(folder, ec) && ec) {
    answer["error"] = "无法创建工作目录: " + ec.message();
    return answer;
  }
  answer["ok"] = true;
  return answer;
}

}  // namespace norvale
