// Permission keys, the five built-in roles and the graded rules of who may manage whom.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace norvale {

using Json = nlohmann::json;
using PermSet = std::set<std::string>;

// The 40 permission keys in their declaration order.
const std::vector<std::string>& all_permissions();
// The five built-in roles as stored records (`id`, `name`, `desc`, `perms`, `builtin`,
// `enabled`, `level`, `store`, `creatorId`, `createdAt`).
Json builtin_roles(const std::string& created_at);

// String members of an array, or of a JSON text holding one.
std::vector<std::string> string_list(const Json& value);

// The roles the rules consult: the stored roles, or the built-in ones while none are stored.
class RoleBook {
 public:
  explicit RoleBook(std::vector<Json> stored);
  const Json* find(const std::string& id) const;
  PermSet perms(const std::string& role_id) const;
  // 999 for an unknown role, 200 for a role without a level.
  long level(const std::string& role_id) const;

 private:
  std::vector<Json> roles_;
};

// (role ∪ extra) − denied.
PermSet effective_permissions(const RoleBook& roles, const Json& user);

// Who may change another account's rights: an empty result means yes, else the reason.
std::optional<std::string> can_manage_user(const RoleBook& roles, const Json& operator_user,
                                           const Json& target_user);
// Who may change a role: an empty result means yes, else the reason.
std::optional<std::string> can_edit_role(const RoleBook& roles, const Json& operator_user,
                                         const std::string& role_id);

std::string text_field(const Json& record, const char* key, const std::string& fallback = "");

}  // namespace norvale
