// The working folder of the assistant's agent runs: the host's data folder unless the user
// chose another, and made to exist before a run so that the agent does not fail to start.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace norvale {

// Answers {ok, path} with the folder ready to use (created with its parents when missing), or
// {ok: false, path, error} with a Chinese message. Without `path` (absent or blank) the folder
// is the host's local data folder. Never fails.
nlohmann::ordered_json prepare_agent_workdir(const std::optional<std::string>& path);

// Why `folder` cannot be the agent's working folder as it stands, in Chinese: a relative path
// (it would depend on where the host happened to be started) or something that is not a folder.
// nullopt for an absolute folder, and for an absolute path where nothing is yet.
std::optional<std::string> unusable_agent_workdir(const std::filesystem::path& folder);

}  // namespace norvale
