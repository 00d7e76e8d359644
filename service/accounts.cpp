// Accounts and roles: the data service is the final authority on who may change what. Every
// rule is checked against the signed-in caller (the token's user), never against the
// `operatorId` a client sends along.
#include <algorithm>
#include <regex>
#include <variant>

#include "service/crypto.h"
#include "service/database.h"
#include "service/input_rules.h"
#include "service/records.h"
#include "service/service.h"

namespace norvale {

namespace {

// Checks and applies every change to accounts and roles on the service side. The user endpoints
// list, create, update, delete and bulk-sync account records, and the role endpoints do the same
// for roles and can also seed the built-in set. Each write endpoint runs in one database
// transaction: it reads the current records, asks a helper (check_field through plan_update,
// new_user, delete_reason, changed_role, new_role or role_delete_reason) whether the caller may
// make the change, and writes with records::put or records::remove only after that check. Values
// pass through normalise before they are compared or stored, so a value that merely looks
// different, such as an upper-case hash, counts as unchanged. Disabling an account or changing its
// password ends its sessions in the same transaction.
constexpr const char* kUsers = "users";
constexpr const char* kRoles = "roles";
// Shared refusal for the three paths that could leave no enabled owner: a role change, disabling,
// and deletion.
constexpr const char* kLastOwner = "最后一个启用的老板账号不能停用、删除或改为其他角色";

// The only account fields a patch or synced record can touch; id and createdAt are not here, so
// they cannot change after creation. The order here is the order in which plan_update checks
// fields, so it decides which refusal update_user reports first.
const std::vector<std::string> kUserFields = {
    "username",     "name",         "role",       "store",       "phone",    "enabled",
    "passwordHash", "passwordHint", "extraPerms", "deniedPerms", "lastLogin"};

// ASCII letters, digits and underscore, 3 to 20 characters; the static regex is compiled once and
// then reused.
bool valid_username(const std::string& name) {
  static const std::regex pattern("^[A-Za-z0-9_]{3,20}$");
  return std::regex_match(name, pattern);
}

// Exactly 64 lowercase hex characters, the length of a SHA-256 digest in hex. Callers lowercase
// the value through normalise before this check.
bool valid_hash(const std::string& hash) {
  static const std::regex pattern("^[0-9a-f]{64}$");
  return std::regex_match(hash, pattern);
}

std::string lower(std::string text) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Loose truth test for client values: false, 0 and null are false, and so is an empty string. Any
// other string is true, so the string "0" or "false" counts as true, as do arrays and objects.
bool truthy(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) return !value.get<std::string>().empty();
  return !value.is_null();
}

// A field value as it is stored and compared.
Json normalise(const std::string& field, const Json& value) {
  // A missing or null "enabled" means enabled, so stored_field reads an account without the field
  // as active.
  if (field == "enabled") return value.is_null() ? Json(true) : Json(truthy(value));
  // Permission lists lose empty keys and duplicates but keep first-seen order, e.g.
  // ["a","","b","a"] becomes ["a","b"].
  if (field == "extraPerms" || field == "deniedPerms") {
    std::vector<std::string> keys;
    for (auto& key : string_list(value)) {
      if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end()) {
        keys.push_back(key);
      }
    }
    return keys;
  }
  // Optional text fields are stored as null when absent or blank, so an empty string and a missing
  // value compare equal.
  if (field == "phone" || field == "passwordHint" || field == "lastLogin") {
    if (!value.is_string() || value.get<std::string>().empty()) return nullptr;
    return value;
  }
  // Lowercasing lets an upper-case hex digest pass valid_hash and compare equal to the stored
  // lowercase form.
  if (field == "passwordHash")
    return value.is_string() ? Json(lower(value.get<std::string>())) : "";
  if (field == "username" || field == "name")
    return value.is_string() ? Json(trim(value.get<std::string>())) : "";
  // Remaining fields (role, store) keep strings as sent and turn anything else into an empty
  // string.
  return value.is_string() ? value : Json("");
}

Json stored_field(const Json& user, const std::string& field) {
  // Treats a missing field like a null one, so the comparison in plan_update sees the same
  // defaults that normalise produces.
  return normalise(field, user.contains(field) ? user[field] : Json());
}

bool same_value(const std::string& field, const Json& a, const Json& b) {
  // Permission lists compare as sets of keys: ["b","a"] equals ["a","b"], so reordering alone is
  // no change.
  if (field == "extraPerms" || field == "deniedPerms") {
    auto x = a.get<std::vector<std::string>>(), y = b.get<std::vector<std::string>>();
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    return x == y;
  }
  return a == b;
}

bool is_enabled_owner(const Json& user) {
  // Only a stored false counts as disabled; an account without "enabled" still counts as an
  // enabled owner.
  return text_field(user, "role") == "owner" && user.value("enabled", Json(true)) != Json(false);
}

size_t enabled_owners(const std::vector<Json>& users) {
  return static_cast<size_t>(std::count_if(users.begin(), users.end(), is_enabled_owner));
}

bool known_permission(const std::string& key) {
  const auto& all = all_permissions();
  return std::find(all.begin(), all.end(), key) != all.end();
}

// The password hash is stripped unless the caller is allowed to see it.
Json public_user(const Json& user, bool with_hash) {
  Json out = user;
  if (!with_hash) out.erase("passwordHash");
  return out;
}

// Ends the account's sessions, except the one whose token hash is `keep` (when given).
void end_sessions(sqlite3* db, const std::string& user_id, const std::string& keep = "") {
  // One statement removes all of the account's session rows except the one whose token hash equals
  // keep.
  Statement st(db, "DELETE FROM sessions WHERE user_id = ?1 AND token_hash <> ?2");
  st.bind(1, user_id).bind(2, keep);
  st.run();
}

// The stored form of the token the request carries.
std::string caller_token_hash(const Service::Call& call) {
  const std::string prefix = "Bearer ";
  const std::string& header = call.request.authorization;
  // The prefix must match exactly, including case and the single space; the token is trimmed
  // before hashing so it matches the stored form.
  if (header.compare(0, prefix.size(), prefix) != 0) return "";
  return sha256_hex(trim(header.substr(prefix.size())));
}

// After a change to an account: a disabled account loses every session; a changed password
// ends every session but the caller's own (a stolen token dies with the old password).
void end_sessions_after_change(sqlite3* db, const Service::Call& call, const std::string& id,
                               const Json& updated, const Json& changes) {
  // Disabling is checked first, so an account that is disabled in the same change loses the
  // caller's session as well.
  if (updated.value("enabled", Json(true)) == Json(false)) {
    end_sessions(db, id);
  } else if (changes.contains("passwordHash")) {
    end_sessions(db, id, caller_token_hash(call));
  }
}

// The reason the caller may not manage the target's account, or nothing.
std::optional<std::string> manage_reason(const Service::Call& call, const Json& target) {
  // The permission check comes first; can_manage_user is consulted only for callers that hold
  // user:manage.
  if (!call.can("user:manage")) return "没有用户管理权限";
  return can_manage_user(*call.roles, call.user, target);
}

bool outranks_role(const Service::Call& call, const std::string& role_id) {
  std::string own = text_field(call.user, "role", "cashier");
  // A lower level number ranks higher. Owners may assign any role; otherwise a caller at level 20
  // may assign a level-30 role but not one at 20 or 10.
  return own == "owner" || call.roles->level(own) < call.roles->level(role_id);
}

// Whether the caller may set `field` of `target` (an existing account) to `value`.
std::optional<std::string> check_field(const Service::Call& call, const std::vector<Json>& users,
                                       const Json& target, const std::string& field,
                                       const Json& value) {
  // For the account's own holder, no management check is made, which lets people edit their own
  // profile fields.
  bool self = text_field(target, "id") == text_field(call.user, "id");
  auto manage = self ? std::nullopt : manage_reason(call, target);
  // Format checks run before permission checks, so a bad value is reported even when the caller
  // could not change the field anyway.
  if (field == "name" && value.get<std::string>().empty()) return "姓名不能为空";
  if (field == "passwordHash" && !valid_hash(value.get<std::string>())) return "密码格式不正确";
  if (field == "username") {
    std::string name = value.get<std::string>();
    if (!valid_username(name)) return "账号需 3-20 位字母、数字或下划线";
    // Username uniqueness ignores case and skips the target itself, so renaming "Ann" to "ann" is
    // allowed.
    for (const auto& other : users) {
      if (text_field(other, "id") != text_field(target, "id") &&
          lower(text_field(other, "username")) == lower(name)) {
        return "该账号已被占用";
      }
    }
  }
  // Profile and credential fields need only self or manage rights; the role, store, enabled and
  // permission checks below are never reached for them.
  if (field == "name" || field == "phone" || field == "passwordHash" || field == "passwordHint" ||
      field == "lastLogin" || field == "username") {
    return manage;  // the account's own holder, or someone who manages it
  }
  // From here on the field is role, store, enabled or a permission list, and none of these may be
  // changed on one's own account.
  if (self) {
    if (field == "enabled") return "不能停用自己";
    return "不能修改自己的角色、门店或权限";
  }
  if (manage) return manage;
  if (field == "role") {
    std::string role = value.get<std::string>();
    const Json* record = call.roles->find(role);
    if (!record) return "角色不存在";
    if (record->value("enabled", Json(true)) == Json(false)) return "该角色已停用，不能分配";
    if (!outranks_role(call, role)) return "只能分配级别低于自己的角色";
    // users still contains the target, so a count of one means the target is that one enabled
    // owner.
    if (is_enabled_owner(target) && role != "owner" && enabled_owners(users) <= 1) {
      return kLastOwner;
    }
  }
  if (field == "enabled" && value == Json(false) && is_enabled_owner(target) &&
      enabled_owners(users) <= 1) {
    return kLastOwner;
  }
  // Only keys added or removed are checked, so keeping a key the caller lacks is allowed, but
  // adding or removing it is refused.
  if (field == "extraPerms" || field == "deniedPerms") {
    auto before = stored_field(target, field).get<std::vector<std::string>>();
    auto after = value.get<std::vector<std::string>>();
    std::vector<std::string> changed;
    for (auto& k : before) {
      if (std::find(after.begin(), after.end(), k) == after.end()) changed.push_back(k);
    }
    for (auto& k : after) {
      if (std::find(before.begin(), before.end(), k) == before.end()) changed.push_back(k);
    }
    for (const auto& key : changed) {
      if (!known_permission(key)) return "未知的权限：" + key;
      if (!call.can(key)) return "不能调整自己没有的权限：" + key;
    }
  }
  return std::nullopt;
}

// The outcome of checking one patch against one account: the values that passed and the reasons
// for those that did not.
struct UserPlan {
  Json changes = Json::object();  // fields that may be applied, normalised
  // Reasons for refused fields, in kUserFields order.
  std::vector<std::string> refused;
};

// The fields of `patch` that differ from `target`, sorted into allowed and refused.
UserPlan plan_update(const Service::Call& call, const std::vector<Json>& users, const Json& target,
                     const Json& patch, bool from_sync) {
  UserPlan plan;
  for (const auto& field : kUserFields) {
    // Fields absent from the patch are left alone; a field present as null is normalised and may
    // clear the stored value.
    if (!patch.contains(field)) continue;
    Json value = normalise(field, patch[field]);
    // A synchronised copy may lack the hash (it is shown only to managers): never blank it.
    if (field == "passwordHash" && from_sync && value == "") continue;
    // The service records sign-ins itself; a pushed copy of someone else's is older.
    if (field == "lastLogin" && from_sync &&
        text_field(target, "id") != text_field(call.user, "id")) {
      continue;
    }
    // Unchanged values skip every permission check, so a client echoing back its own full record
    // (same role and store) is not refused.
    if (same_value(field, value, stored_field(target, field))) continue;
    if (auto reason = check_field(call, users, target, field, value)) {
      plan.refused.push_back(*reason);
    } else {
      plan.changes[field] = value;
    }
  }
  return plan;
}

// Builds a new account from a client's wire form, or says why the caller may not create it.
std::variant<Json, std::string> new_user(const Service::Call& call, const std::vector<Json>& users,
                                         const Json& body) {
  // Requires user:manage, so the new account can be returned with its hash.
  if (!call.can("user:manage")) return std::string("没有用户管理权限");
  std::string username = normalise("username", body.value("username", Json())).get<std::string>();
  if (username.empty()) return std::string("账号不能为空");
  if (!valid_username(username)) return std::string("账号需 3-20 位字母、数字或下划线");
  for (const auto& other : users) {
    if (lower(text_field(other, "username")) == lower(username)) return std::string("该账号已存在");
  }
  std::string name = normalise("name", body.value("name", Json())).get<std::string>();
  if (name.empty()) return std::string("姓名不能为空");
  std::string hash =
      normalise("passwordHash", body.value("passwordHash", Json())).get<std::string>();
  if (!valid_hash(hash)) return std::string("密码格式不正确");
  // The role defaults to "cashier" when the body has none, and it must still exist, be enabled and
  // rank below the caller.
  std::string role = text_field(body, "role", "cashier");
  const Json* record = call.roles->find(role);
  if (!record) return std::string("角色不存在");
  if (record->value("enabled", Json(true)) == Json(false))
    return std::string("该角色已停用，不能分配");
  if (!outranks_role(call, role)) return std::string("只能分配级别低于自己的角色");
  Json user = Json::object();
  // A client-supplied id is kept so synced records keep their identity; otherwise a fresh "u_" id
  // is made and checked for collision.
  auto id = record_id(body.value("id", Json()));
  user["id"] = id ? *id : new_record_id("u_");
  for (const auto& other : users) {
    if (text_field(other, "id") == user["id"].get<std::string>()) {
      return std::string("该用户 id 已存在");
    }
  }
  user["username"] = username;
  user["name"] = name;
  user["role"] = role;
  // Store falls back to the caller's store, then to "s1".
  user["store"] = text_field(body, "store", text_field(call.user, "store", "s1"));
  user["phone"] = normalise("phone", body.value("phone", Json()));
  user["enabled"] = normalise("enabled", body.value("enabled", Json()));
  user["passwordHash"] = hash;
  user["passwordHint"] = normalise("passwordHint", body.value("passwordHint", Json()));
  std::string created = text_field(body, "createdAt");
  // A given creation time is cut to its first 10 characters; without one, today's date is used.
  user["createdAt"] = created.empty() ? today_text() : utf8_prefix(created, 10);
  // Every key of a new account's lists counts as a grant, so each must be a known permission the
  // caller holds.
  for (const char* field : {"extraPerms", "deniedPerms"}) {
    Json keys = normalise(field, body.value(field, Json()));
    for (const auto& key : keys) {
      if (!known_permission(key)) return "未知的权限：" + key.get<std::string>();
      if (!call.can(key)) return "不能授予自己没有的权限：" + key.get<std::string>();
    }
    user[field] = keys;
  }
  return user;
}

std::optional<std::string> delete_reason(const Service::Call& call, const std::vector<Json>& users,
                                         const Json& target) {
  // Order matters: self-deletion is refused before any permission check, and the last-owner rule
  // applies only after the caller may manage the target.
  if (text_field(target, "id") == text_field(call.user, "id")) return "不能删除自己";
  if (auto reason = manage_reason(call, target)) return reason;
  if (is_enabled_owner(target) && enabled_owners(users) <= 1) return kLastOwner;
  return std::nullopt;
}

// The pointer points into list, so it is valid only while that vector is alive and unchanged.
const Json* find_by_id(const std::vector<Json>& list, const std::string& id) {
  for (const auto& item : list) {
    if (text_field(item, "id") == id) return &item;
  }
  return nullptr;
}

}  // namespace

ApiReply Service::list_users(Call& call) {
  Json out = Json::array();
  bool manager = call.can("user:manage");
  std::string self = text_field(call.user, "id");
  db_.read([&](sqlite3* db) {
    for (const auto& user : records::list(db, kUsers)) {
      // The hash is included for managers and for the caller's own record.
      out.push_back(public_user(user, manager || text_field(user, "id") == self));
    }
  });
  return ApiReply{200, out};
}

ApiReply Service::create_user(Call& call) {
  ApiReply reply;
  db_.transaction([&](sqlite3* db) {
    auto users = records::list(db, kUsers);
    // The users list is read inside the transaction, so the uniqueness checks and the write see
    // the same state.
    auto made = new_user(call, users, call.body);
    if (auto* error = std::get_if<std::string>(&made)) {
      reply = refusal(*error);
      return;
    }
    Json& user = std::get<Json>(made);
    records::put(db, kUsers, user["id"].get<std::string>(), user);
    reply = ok_reply({{"id", user["id"]}, {"user", public_user(user, true)}});
  });
  return reply;
}

ApiReply Service::update_user(Call& call, const std::string& id) {
  ApiReply reply;
  db_.transaction([&](sqlite3* db) {
    auto users = records::list(db, kUsers);
    const Json* target = find_by_id(users, id);
    if (!target) {
      reply = refusal("用户不存在");
      return;
    }
    // All or nothing: one refused field rejects the whole patch, and only the first reason is
    // returned.
    UserPlan plan = plan_update(call, users, *target, call.body, false);
    if (!plan.refused.empty()) {
      reply = refusal(plan.refused.front());
      return;
    }
    Json updated = *target;
    // Only fields that changed and were allowed are applied over the stored record; other stored
    // fields stay as they are.
    for (auto& [field, value] : plan.changes.items()) updated[field] = value;
    records::put(db, kUsers, id, updated);
    // Runs after the write inside the transaction, so the session cleanup and the record update
    // commit together.
    end_sessions_after_change(db, call, id, updated, plan.changes);
    reply = ok_reply({{"id", id}});
  });
  return reply;
}

ApiReply Service::delete_user(Call& call, const std::string& id) {
  ApiReply reply;
  db_.transaction([&](sqlite3* db) {
    auto users = records::list(db, kUsers);
    const Json* target = find_by_id(users, id);
    // Deleting an unknown id succeeds, so a repeated delete is harmless.
    if (!target) {
      reply = ok_reply({{"id", id}});
      return;
    }
    if (auto reason = delete_reason(call, users, *target)) {
      reply = refusal(*reason);
      return;
    }
    records::remove(db, kUsers, id);
    end_sessions(db, id);
    reply = ok_reply({{"id", id}});
  });
  return reply;
}

ApiReply Service::sync_users(Call& call) {
  // Missing keys default to empty lists; anything present but not a list is rejected before any
  // write.
  Json incoming = call.body.value("users", Json::array());
  Json deleted = call.body.value("deleted", Json::array());
  if (!incoming.is_array() || !deleted.is_array()) {
    return error_reply(400, "users 和 deleted 必须是列表");
  }
  Json refused = Json::array(), blocked = Json::array();
  int applied = 0;
  db_.transaction([&](sqlite3* db) {
    for (const auto& wire : incoming) {
      auto id = record_id(wire.is_object() ? wire.value("id", Json()) : Json());
      if (!id) continue;
      // Users are re-read for each item so that checks see earlier writes from this same request,
      // e.g. a second username clash or a changed owner count.
      auto users = records::list(db, kUsers);
      if (const Json* target = find_by_id(users, *id)) {
        UserPlan plan = plan_update(call, users, *target, wire, true);
        // Unlike update_user, allowed fields are still applied; an id can therefore appear in
        // "refused" and also add to "applied".
        if (!plan.refused.empty()) refused.push_back(*id);
        if (plan.changes.empty()) continue;
        Json updated = *target;
        for (auto& [field, value] : plan.changes.items()) updated[field] = value;
        records::put(db, kUsers, *id, updated);
        end_sessions_after_change(db, call, *id, updated, plan.changes);
        ++applied;
      } else {
        // An unknown id creates an account under the same rules as create_user, keeping the
        // client's id.
        auto made = new_user(call, users, wire);
        if (std::holds_alternative<std::string>(made)) {
          refused.push_back(*id);
          continue;
        }
        records::put(db, kUsers, *id, std::get<Json>(made));
        ++applied;
      }
    }
    // Deletions run after all upserts, so an id in both lists is first updated and then deleted if
    // allowed.
    for (const auto& value : deleted) {
      auto id = record_id(value);
      if (!id) continue;
      auto users = records::list(db, kUsers);
      const Json* target = find_by_id(users, *id);
      if (!target) continue;
      if (delete_reason(call, users, *target)) {
        blocked.push_back(*id);
        continue;
      }
      records::remove(db, kUsers, *id);
      end_sessions(db, *id);
      ++applied;
    }
  });
  // refused lists ids whose create or update was at least partly rejected; blocked lists ids whose
  // deletion was rejected.
  return ok_reply({{"applied", applied}, {"refused", refused}, {"blocked", blocked}});
}

// ---- roles ----

namespace {

// Why the caller may not give a role these keys (keys the caller lacks cannot be granted).
std::optional<std::string> perms_reason(const Service::Call& call,
                                        const std::vector<std::string>& before,
                                        const std::vector<std::string>& after) {
  // Each added key must be a known permission the caller holds; keys kept from before are not
  // rechecked.
  for (const auto& key : after) {
    if (std::find(before.begin(), before.end(), key) != before.end()) continue;
    if (!known_permission(key)) return "未知的权限：" + key;
    if (!call.can(key)) return "不能授予自己没有的权限：" + key;
  }
  // Removing a key also needs the caller to hold it. Example: before [a,b], after [b,c] checks c
  // as a grant and a as a removal.
  for (const auto& key : before) {
    if (std::find(after.begin(), after.end(), key) != after.end()) continue;
    if (!call.can(key)) return "不能调整自己没有的权限：" + key;
  }
  return std::nullopt;
}

// Reuses the permission-list normalisation: no empty keys, no duplicates, first-seen order kept.
std::vector<std::string> unique_keys(const Json& value) {
  return normalise("extraPerms", value).get<std::vector<std::string>>();
}

bool name_taken(const std::vector<Json>& roles, const std::string& name, const std::string& id) {
  for (const auto& role : roles) {
    // Exact, case-sensitive match, skipping the role with the given id so a role never clashes
    // with its own name.
    if (text_field(role, "id") != id && text_field(role, "name") == name) return true;
  }
  return false;
}

// The role with the allowed changes of `patch` applied, or the reason it may not change.
std::variant<Json, std::string> changed_role(const Service::Call& call,
                                             const std::vector<Json>& roles, const Json& role,
                                             const Json& patch, bool* changed) {
  Json out = role;
  *changed = false;
  std::string id = text_field(role, "id");
  // Edit rights are checked only when some field really changes, so a synced role that matches the
  // stored one passes without system:auth.
  auto need_edit = [&]() -> std::optional<std::string> {
    if (!call.can("system:auth")) return std::string("没有权限管理的权限");
    return can_edit_role(*call.roles, call.user, id);
  };
  if (patch.contains("name")) {
    // A non-string name becomes empty and is then refused as a blank name if it differs from the
    // stored one.
    std::string name = patch["name"].is_string() ? trim(patch["name"].get<std::string>()) : "";
    if (name != text_field(role, "name")) {
      if (name.empty()) return std::string("角色名称不能为空");
      if (auto reason = need_edit()) return *reason;
      if (name_taken(roles, name, id)) return std::string("角色名称已存在");
      out["name"] = name;
      *changed = true;
    }
  }
  // "desc" takes precedence over "description"; if the chosen value is not a string, the
  // description is left unchanged.
  Json desc = patch.contains("desc") ? patch["desc"] : patch.value("description", Json());
  if ((patch.contains("desc") || patch.contains("description")) && desc.is_string() &&
      desc.get<std::string>() != text_field(role, "desc")) {
    if (auto reason = need_edit()) return *reason;
    out["desc"] = desc;
    *changed = true;
  }
  if (patch.contains("perms")) {
    auto before = unique_keys(role.value("perms", Json()));
    auto after = unique_keys(patch["perms"]);
    // Sorted copies make the comparison ignore order, while the stored list keeps the order the
    // client sent.
    auto a = before, b = after;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b) {
      if (auto reason = need_edit()) return *reason;
      if (auto reason = perms_reason(call, before, after)) return *reason;
      out["perms"] = after;
      *changed = true;
    }
  }
  // A null "enabled" is ignored; a missing stored value counts as enabled when compared.
  if (patch.contains("enabled") && !patch["enabled"].is_null()) {
    bool enabled = truthy(patch["enabled"]);
    if (enabled != (role.value("enabled", Json(true)) != Json(false))) {
      if (auto reason = need_edit()) return *reason;
      out["enabled"] = enabled;
      *changed = true;
    }
  }
  return out;
}

std::variant<Json, std::string> new_role(const Service::Call& call, const std::vector<Json>& roles,
                                         const Json& body, std::optional<std::string> id) {
  if (!call.can("system:auth")) return std::string("没有权限管理的权限");
  std::string name =
      body.value("name", Json()).is_string() ? trim(body["name"].get<std::string>()) : "";
  if (name.empty()) return std::string("角色名称不能为空");
  // A synced role keeps the client's id; otherwise a fresh "role_" id is generated.
  std::string role_id = id ? *id : new_record_id("role_");
  if (find_by_id(roles, role_id)) return std::string("角色 id 已存在");
  if (name_taken(roles, name, role_id)) return std::string("角色名称已存在");
  auto perms = unique_keys(body.value("perms", Json()));
  // Checked against an empty list, so every key counts as a grant the caller must hold.
  if (auto reason = perms_reason(call, {}, perms)) return *reason;
  // Example: a creator whose role has level 20 gets a new role at level 30, which outranks_role
  // then lets them assign.
  long own_level = call.roles->level(text_field(call.user, "role", "cashier"));
  Json desc = body.contains("desc") ? body["desc"] : body.value("description", Json(""));
  return Json{{"id", role_id},
              {"name", name},
              {"desc", desc.is_string() ? desc : Json("")},
              {"perms", perms},
              {"builtin", false},
              {"enabled", true},
              // A new role ranks just below its creator, so the creator can go on managing it.
              {"level", own_level + 10},
              {"store", body.value("store", Json()).is_string()
                            ? body["store"]
                            : Json(text_field(call.user, "store", "s1"))},
              {"creatorId", text_field(call.user, "id")},
              {"createdAt", now_iso()}};
}

std::optional<std::string> role_delete_reason(const Service::Call& call, const Json& role,
                                              const std::vector<Json>& users) {
  if (!call.can("system:auth")) return "没有权限管理的权限";
  // Built-in roles are refused before the edit-rights check; disabling them goes through
  // changed_role instead.
  if (role.value("builtin", Json(false)) == Json(true)) return "内置角色不能删除，可改为停用";
  if (auto reason = can_edit_role(*call.roles, call.user, text_field(role, "id"))) return reason;
  // Counts every account holding the role, disabled ones included.
  auto holders = std::count_if(users.begin(), users.end(), [&](const Json& user) {
    return text_field(user, "role") == text_field(role, "id");
  });
  if (holders > 0) return "还有 " + std::to_string(holders) + " 个账号在使用这个角色，不能删除";
  return std::nullopt;
}

// The stored roles; while none are stored, the built-in ones are written first so that
// changes to them have something to apply to.
std::vector<Json> roles_for_write(sqlite3* db) {
  // Any write path that calls this turns an empty roles table into the built-in set, so later
  // reads find real rows.
  auto roles = records::list(db, kRoles);
  if (roles.empty()) {
    for (const auto& role : builtin_roles(now_iso())) {
      records::put(db, kRoles, role["id"].get<std::string>(), role);
      roles.push_back(role);
    }
  }
  return roles;
}

}  // namespace

ApiReply Service::list_roles(Call&) {
  Json out = Json::array();
  db_.read([&](sqlite3* db) {
    // Returns the stored rows as-is; while the table is empty, the list is empty.
    for (auto& role : records::list(db, kRoles)) out.push_back(role);
  });
  return ApiReply{200, out};
}

ApiReply Service::create_role(Call& call) {
  ApiReply reply;
  db_.transaction([&](sqlite3* db) {
    auto roles = records::list(db, kRoles);
    auto made = new_role(call, roles, call.body, std::nullopt);
    if (auto* error = std::get_if<std::string>(&made)) {
      reply = refusal(*error);
      return;
    }
    // Seeds the built-in roles before the new row is written; once the table holds any row,
    // neither roles_for_write nor seed_roles adds them.
    roles_for_write(db);
    Json& role = std::get<Json>(made);
    records::put(db, kRoles, role["id"].get<std::string>(), role);
    reply = ok_reply({{"id", role["id"]}});
  });
  return reply;
}

ApiReply Service::update_role(Call& call, const std::string& id) {
  ApiReply reply;
  db_.transaction([&](sqlite3* db) {
    auto roles = roles_for_write(db);
    const Json* role = find_by_id(roles, id);
    if (!role) {
      reply = refusal("角色不存在");
      return;
    }
    bool changed = false;
    auto result = changed_role(call, roles, *role, call.body, &changed);
    if (auto* error = std::get_if<std::string>(&result)) {
      reply = refusal(*error);
      return;
    }
    // A patch that changes nothing still gets a success reply and writes nothing.
    if (changed) records::put(db, kRoles, id, std::get<Json>(result));
    reply = ok_reply({{"id", id}});
  });
  return reply;
}

ApiReply Service::delete_role(Call& call, const std::string& id) {
  ApiReply reply;
  db_.transaction([&](sqlite3* db) {
    // Even a delete seeds the built-in roles first, so ids from that set can be found and refused
    // as built-in.
    auto roles = roles_for_write(db);
    const Json* role = find_by_id(roles, id);
    if (!role) {
      reply = ok_reply({{"id", id}});
      return;
    }
    if (auto reason = role_delete_reason(call, *role, records::list(db, kUsers))) {
      reply = refusal(*reason);
      return;
    }
    records::remove(db, kRoles, id);
    reply = ok_reply({{"id", id}});
  });
  return reply;
}

ApiReply Service::sync_roles(Call& call) {
  Json incoming = call.body.value("roles", Json::array());
  Json deleted = call.body.value("deleted", Json::array());
  if (!incoming.is_array() || !deleted.is_array()) {
    return error_reply(400, "roles 和 deleted 必须是列表");
  }
  Json refused = Json::array(), blocked = Json::array();
  int applied = 0;
  db_.transaction([&](sqlite3* db) {
    // Tracks whether the table holds rows, so that while it is empty, checks run against the
    // built-in set in memory and nothing is written for items that are refused or unchanged.
    bool stored_any = records::count(db, kRoles) > 0;
    for (const auto& wire : incoming) {
      auto id = record_id(wire.is_object() ? wire.value("id", Json()) : Json());
      if (!id) continue;
      // Roles are re-read per item so that name and id checks see roles written earlier in this
      // request.
      std::vector<Json> roles = stored_any ? records::list(db, kRoles)
                                           : builtin_roles(now_iso()).get<std::vector<Json>>();
      if (const Json* role = find_by_id(roles, *id)) {
        bool changed = false;
        auto result = changed_role(call, roles, *role, wire, &changed);
        if (std::holds_alternative<std::string>(result)) {
          refused.push_back(*id);
          continue;
        }
        if (!changed) continue;
        // Seeding happens only at the first actual write, just before the put, for the same reason
        // as in create_role.
        roles_for_write(db);
        stored_any = true;
        records::put(db, kRoles, *id, std::get<Json>(result));
        ++applied;
      } else {
        // An unknown id creates a role under create_role's rules, keeping the client's id.
        auto made = new_role(call, roles, wire, *id);
        if (std::holds_alternative<std::string>(made)) {
          refused.push_back(*id);
          continue;
        }
        roles_for_write(db);
        stored_any = true;
        records::put(db, kRoles, *id, std::get<Json>(made));
        ++applied;
      }
    }
    for (const auto& value : deleted) {
      auto id = record_id(value);
      if (!id) continue;
      // Deletions read only stored rows, so with an empty table every delete id is skipped and not
      // reported.
      auto roles = records::list(db, kRoles);
      const Json* role = find_by_id(roles, *id);
      if (!role) continue;
      if (role_delete_reason(call, *role, records::list(db, kUsers))) {
        blocked.push_back(*id);
        continue;
      }
      records::remove(db, kRoles, *id);
      ++applied;
    }
  });
  return ok_reply({{"applied", applied}, {"refused", refused}, {"blocked", blocked}});
}

ApiReply Service::seed_roles(Call&) {
  ApiReply reply;
  db_.transaction([&](sqlite3* db) {
    // Seeding is refused once any role is stored, so custom roles are never mixed with a second
    // copy of the defaults.
    if (records::count(db, kRoles) > 0) {
      reply = ok_reply({{"skipped", true}, {"reason", "角色表已有数据，未导入默认角色"}});
      return;
    }
    Json roles = builtin_roles(now_iso());
    for (const auto& role : roles) records::put(db, kRoles, role["id"].get<std::string>(), role);
    reply = ok_reply({{"count", roles.size()}});
  });
  return reply;
}

}  // namespace norvale
