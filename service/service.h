// The data service's request handling, independent of the HTTP transport: every resource
// under /api except the published web UI builds (publish.h) is answered here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "service/answer_cache.h"
#include "service/database.h"
#include "service/permissions.h"
#include "service/signin_guard.h"

namespace norvale {

using Json = nlohmann::json;

struct ServiceOptions {
  std::filesystem::path data_dir;
  std::int64_t token_ttl_seconds = 7 * 24 * 3600;
  SigninGuardSettings signin;
};

struct ApiRequest {
  std::string method;                        // "GET", "POST", "PUT", "DELETE"
  std::vector<std::string> segments;         // decoded path segments below /api
  std::map<std::string, std::string> query;  // decoded query parameters
  std::string body;
  std::string authorization;  // the Authorization header, if any
  std::string client_address;  // the peer's IP address
};

// An answer's JSON text; text that is not UTF-8 is written with replacement characters rather
// than failing.
inline std::string json_text(const Json& body) {
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

struct ApiReply {
  ApiReply() = default;
  ApiReply(int status_code, Json json) : status(status_code), body(std::move(json)) {}
  int status = 200;
  Json body = Json::object();
  std::string raw;  // when set, the answer's JSON text as is (instead of `body`)
  // With `raw`: the answer is not JSON but bytes of this type (a file download).
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // extra response headers
  // A read's answer kept ready (instead of `body`): sent as is, compressed or as "not modified".
  std::shared_ptr<const ReadyAnswer> ready;
};

// The outcome of the first-start check.
struct FirstOwner {
  bool created = false;
  bool generated = false;  // the password was made up here (not taken from the setting)
  std::string password;
};

class Service {
 public:
  explicit Service(ServiceOptions options);
  ApiReply handle(const ApiRequest& request);

  // With no account at all, creates the owner account "admin" with the given password or,
  // when none is given, a random one.
  FirstOwner ensure_first_owner(const std::optional<std::string>& configured_password);

  Database& database() { return db_; }

  // Where a generated first-owner password is kept until the account's password changes.
  std::filesystem::path first_owner_password_file() const {
    return options_.data_dir / "first-owner-password.txt";
  }
  // Whether the account still has the generated first-owner password (the file holds it).
  bool has_initial_password(const Json& user) const;
  // Removes the first-owner password file once it no longer holds the owner's password.
  void forget_stale_initial_password();

  // The 401 answer for a request whose Authorization header signs no one in, or nothing: what
  // the transport asks before it reads the body of a request that needs a sign-in.
  std::optional<ApiReply> sign_in_refusal(const std::string& authorization);

  // The signed-in caller of one request, with the rules' view of the roles.
  struct Call {
    const ApiRequest& request;
    Json body;
    Json user;
    PermSet perms;
    std::shared_ptr<RoleBook> roles;
    bool can(const std::string& key) const { return perms.count(key) > 0; }
  };

 private:
  ApiReply login(const ApiRequest& request, const Json& body);
  // The signed-in account of an Authorization header, or the 401 answer; with `roles`, the
  // stored roles read with it.
  std::variant<Json, ApiReply> signed_in(const std::string& authorization,
                                         std::vector<Json>* roles = nullptr);
  ApiReply logout(const ApiRequest& request);
  // One's own password: the current one is checked, the others sessions end.
  ApiReply change_own_password(Call& call);
  ApiReply route(Call& call);

  // Accounts and roles (accounts.cpp).
  ApiReply list_users(Call& call);
  ApiReply create_user(Call& call);
  ApiReply update_user(Call& call, const std::string& id);
  ApiReply delete_user(Call& call, const std::string& id);
  ApiReply sync_users(Call& call);
  ApiReply list_roles(Call& call);
  ApiReply create_role(Call& call);
  ApiReply update_role(Call& call, const std::string& id);
  ApiReply delete_role(Call& call, const std::string& id);
  ApiReply sync_roles(Call& call);
  ApiReply seed_roles(Call& call);

  // Business records (collections.cpp).
  std::optional<ApiReply> route_collections(Call& call);
  // The finance ledger's write rules and operation log (finance_rules.cpp).
  std::optional<ApiReply> route_finance(Call& call);
  // The shift schedule's cells, their synchronisation and seed (schedule_rules.cpp).
  std::optional<ApiReply> route_schedules(Call& call);
  // Holiday data (holidays.cpp).
  std::optional<ApiReply> route_holidays(Call& call);
  // Spreadsheet exports (export.cpp).
  std::optional<ApiReply> route_exports(Call& call);

  // A GET answered from the ready answers when the data has not changed since it was made.
  ApiReply read_ready(Call& call);

  Database db_;
  ServiceOptions options_;
  AnswerCache answers_;
  SigninGuard guard_;

  // Sessions begun while the disk was full (no room for their row): kept in memory until they
  // run out or the service stops, and ended by a change of the account's password.
  struct MemorySession {
    std::string user_id;
    std::int64_t expires_at = 0;
    std::string password_hash;  // the account's at sign-in
  };
  std::mutex memory_sessions_mutex_;
  std::map<std::string, MemorySession> memory_sessions_;  // by token hash
  // Stored sessions signed out while the disk was full (their rows could not be deleted).
  std::set<std::string> ended_sessions_;
};

// Shared helpers of the handlers.
ApiReply ok_reply(Json extra = Json::object());
ApiReply refusal(const std::string& error, Json extra = Json::object());
ApiReply error_reply(int status, const std::string& error, Json extra = Json::object());
std::string now_iso();         // UTC, "2026-12-13T18:35:34Z"
std::string now_local_text();  // local time as the web UI writes it: "2026/12/13 18:35:34"
std::string today_text();      // local calendar date YYYY-MM-DD
std::string trim(const std::string& text);

}  // namespace norvale
