/*
 * Builds the permission catalogue and the five built-in roles, and answers rights questions from
 * stored role records and user records. RoleBook holds the role records, falling back to the
 * built-in ones when none are stored. effective_permissions starts from the role's permissions,
 * adds the user's extras and then removes denials. can_manage_user and can_edit_role compare role
 * levels, where a smaller level is more senior (owner 0, manager 10, the other three 20).
 */
#include "service/permissions.h"

namespace norvale {

const std::vector<std::string>& all_permissions() {
  // A function-local static, so every caller shares one vector built once; the owner role is given
  // this whole list.
  static const std::vector<std::string> keys = {
      "dashboard:view",   "finance:view",     "finance:edit",
      "finance:accounts", "finance:report",   "finance:audit",
      "goods:view",       "goods:edit",       "member:view",
      "member:edit",      "member:recharge",  "cashier:use",
      "cashier:discount", "cashier:refund",   "machine:view",
      "machine:control",  "staff:view",       "staff:manage",
      "staff:schedule",   "staff:payroll",    "staff:apply",
      "staff:approve",    "purchase:view",    "purchase:create",
      "purchase:confirm", "supplier:manage",  "electric:view",
      "electric:read",    "electric:pay",     "electric:config",
      "shareholder:view", "shareholder:edit", "shareholder:distribute",
      "ai:use",           "ai:query",         "ai:execute",
      "user:manage",      "system:setting",   "system:config",
      "system:auth"};
  return keys;
}

Json builtin_roles(const std::string& created_at) {
  // Every built-in role is store-wide (`store` and `creatorId` null), enabled and flagged builtin;
  // only id, texts, level and permission list differ.
  auto role = [&](const char* id, const char* name, const char* desc, int level,
                  std::vector<std::string> perms) {
    return Json{{"id", id},
                {"name", name},
                {"desc", desc},
                {"perms", perms},
                {"builtin", true},
                {"enabled", true},
                {"level", level},
                {"store", nullptr},
                {"creatorId", nullptr},
                {"createdAt", created_at}};
  };
  return Json::array({
      role("owner", "老板", "全部权限，可管理用户与系统设置", 0, all_permissions()),
      role("manager", "店长", "管理本店全部业务，不含用户管理与系统设置", 10,
           {"dashboard:view",  "finance:view",     "finance:edit",    "finance:accounts",
            "finance:report",  "goods:view",       "goods:edit",      "member:view",
            "member:edit",     "member:recharge",  "cashier:use",     "cashier:discount",
            "machine:view",    "machine:control",  "staff:view",      "staff:manage",
            "staff:schedule",  "staff:apply",      "staff:approve",   "purchase:view",
            "purchase:create", "purchase:confirm", "supplier:manage", "electric:view",
            "electric:read",   "electric:pay",     "electric:config", "ai:use",
            "ai:query",        "ai:execute"}),
      role("cashier", "收银员", "收银、会员充值，看不到利润与报表", 20,
           {"dashboard:view", "cashier:use", "member:view", "member:recharge", "goods:view",
            "machine:view", "machine:control", "staff:view", "purchase:view", "electric:view",
            "electric:read", "ai:use", "ai:query"}),
      role("technician", "网管", "机位维护与商品库存，不涉及资金", 20,
           {"dashboard:view", "machine:view", "machine:control", "goods:view", "goods:edit",
            "purchase:view", "ai:use"}),
      role("accountant", "财务", "账务处理与报表，不能操作收银", 20,
           {"dashboard:view", "finance:view", "finance:edit", "finance:accounts", "finance:report",
            "finance:audit", "staff:view", "staff:payroll", "staff:apply", "purchase:view",
            "purchase:confirm", "electric:view", "electric:pay", "ai:use", "ai:query"}),
  });
}

std::vector<std::string> string_list(const Json& value) {
  Json array = value;
  if (value.is_string()) {
    // Stored lists may arrive as JSON text; parsing without exceptions turns malformed text into a
    // discarded value, which is no array, so the result is empty. Non-strings are skipped:
    // ["goods:view", 3] yields only goods:view.
    array = Json::parse(value.get<std::string>(), nullptr, false);
  }
  std::vector<std::string> out;
  if (!array.is_array()) return out;
  for (const auto& item : array) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

std::string text_field(const Json& record, const char* key, const std::string& fallback) {
  if (!record.is_object()) return fallback;
  auto it = record.find(key);
  if (it == record.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

RoleBook::RoleBook(std::vector<Json> stored) : roles_(std::move(stored)) {
  if (roles_.empty()) {
    // The built-ins stand in only while no role at all is stored, and their createdAt is empty.
    for (const auto& role : builtin_roles("")) roles_.push_back(role);
  }
}

const Json* RoleBook::find(const std::string& id) const {
  for (const auto& role : roles_) {
    if (text_field(role, "id") == id) return &role;
  }
  return nullptr;
}

PermSet RoleBook::perms(const std::string& role_id) const {
  const Json* role = find(role_id);
  if (!role) return {};
  auto list = string_list(role->value("perms", Json()));
  return PermSet(list.begin(), list.end());
}

long RoleBook::level(const std::string& role_id) const {
  const Json* role = find(role_id);
  // An unknown role ranks as 999, so an operator with such a role outranks no role whose level is
  // 999 or less. Levels are truncated: 10.7 reads as 10.
  if (!role) return 999;
  auto it = role->find("level");
  if (it == role->end() || !it->is_number()) return 200;
  return static_cast<long>(it->get<double>());
}

namespace {
std::string user_role(const Json& user) {
  // A user record without a string role is treated as a cashier, both for permissions and for
  // level.
  return text_field(user, "role", "cashier");
}
std::string user_store(const Json& user) {
  return text_field(user, "store", "s1");
}
Json first_of(const Json& user, const char* a, const char* b) {
  // The camelCase key wins when present and not null; otherwise the snake_case key is used even if
  // null, and a missing pair reads as null, which string_list turns into an empty list.
  if (user.contains(a) && !user[a].is_null()) return user[a];
  if (user.contains(b)) return user[b];
  return Json();
}
}  // namespace

PermSet effective_permissions(const RoleBook& roles, const Json& user) {
  PermSet out = roles.perms(user_role(user));
  for (const auto& key : string_list(first_of(user, "extraPerms", "extra_perms"))) {
    out.insert(key);
  }
  // Denials run after extras, so a key that is both extra and denied ends up removed.
  for (const auto& key : string_list(first_of(user, "deniedPerms", "denied_perms"))) {
    out.erase(key);
  }
  return out;
}

std::optional<std::string> can_manage_user(const RoleBook& roles, const Json& operator_user,
                                           const Json& target_user) {
  if (text_field(operator_user, "id") == text_field(target_user, "id")) return "不能操作自己";
  // The operator must rank strictly higher: a manager (10) may manage a cashier (20) only in the
  // same store, while two owners (0) refuse each other.
  if (roles.level(user_role(operator_user)) < roles.level(user_role(target_user))) {
    if (user_store(operator_user) != user_store(target_user)) return "只能管理自己门店的账号";
    return std::nullopt;
  }
  return "只能管理级别低于自己的账号";
}

std::optional<std::string> can_edit_role(const RoleBook& roles, const Json& operator_user,
                                         const std::string& role_id) {
  // The owner role is refused whatever the operator's level; a role id not on file reads as level
  // 999, so any operator with a smaller level passes.
  if (role_id == "owner") return "老板角色权限锁死，不可修改";
  if (roles.level(user_role(operator_user)) < roles.level(role_id)) return std::nullopt;
  return "只能修改级别低于自己的角色";
}

}  // namespace norvale
