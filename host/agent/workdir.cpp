/*
 * Checks and prepares the agent's working folder. unusable_agent_workdir is the shared check that
 * run_agent also applies before starting. prepare_agent_workdir adds a default folder and creates
 * the folder when it is missing.
 */
#include "host/agent/workdir.h"

#include <filesystem>
#include <system_error>

#include "host/address_file.h"
#include "host/platform/text.h"

namespace norvale {

namespace fs = std::filesystem;

std::optional<std::string> unusable_agent_workdir(const fs::path& folder) {
  if (!folder.is_absolute()) return "工作目录必须是绝对路径: " + folder.string();
  std::error_code ec;
  // A failed status for a missing path reads as not existing, so an absolute path with nothing
  // there passes.
  const fs::file_status status = fs::status(folder, ec);
  if (fs::exists(status) && !fs::is_directory(status)) {
    return "工作目录不是文件夹: " + folder.string();
  }
  return std::nullopt;
}

nlohmann::ordered_json prepare_agent_workdir(const std::optional<std::string>& path) {
  // A blank path counts as absent and selects local_folder.
  const std::string given = path ? std::string(trim_whitespace(*path)) : std::string();
  const fs::path folder = given.empty() ? local_folder() : fs::path(given);
  nlohmann::ordered_json answer;
  answer["ok"] = false;
  answer["path"] = folder.string();
  if (auto problem = unusable_agent_workdir(folder)) {
    answer["error"] = *problem;
    return answer;
  }
  std::error_code ec;
  // create_directories returns false without an error when the folder already exists, so only a
  // set ec counts as failure.
  if (!fs::exists(folder, ec) && !fs::create_directories(folder, ec) && ec) {
    answer["error"] = "无法创建工作目录: " + ec.message();
    return answer;
  }
  answer["ok"] = true;
  return answer;
}

}  // namespace norvale
