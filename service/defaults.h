// The default configuration for the internet-café trade, imported by /seed/config.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace norvale {

// Configuration items (`id`, `type`, `name`, `parentId`, `code`, `sortOrder`, `enabled`,
// `builtin`, `extra`, `createdAt`).
nlohmann::json default_config(const std::string& created_at);

}  // namespace norvale
