/*
 * Implements the Service: it checks, signs in and routes each /api request, and keeps the sessions
 * and the first-owner account. handle() rejects a path or query that is not UTF-8, answers health,
 * parses a POST or PUT body and serves login and logout without a token. Every other request goes
 * through signed_in, which looks up the sessions table first and then the sessions kept in memory.
 * It then becomes a Call carrying the caller's permissions: a GET goes through read_ready's answer
 * cache and any other method goes to route. Login and change_own_password share guard_, checking
 * it before a password is looked at and recording a failure or success after. When the disk is
 * full, sign-ins go to memory_sessions_ and sign-outs to ended_sessions_, both under
 * memory_sessions_mutex_.
 */
#include "service/service.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <ctime>
#include <stdexcept>

#include "service/crypto.h"
#include "service/finance_rules.h"
#include "service/input_rules.h"
#include "service/records.h"
#include "service/shareholders.h"
#include "service/signin_guard.h"

namespace norvale {

// Keys of `extra` are copied after "ok", so ok_reply({{"token", "t"}}) gives {"ok": true, "token":
// "t"}, and an `extra` key named "ok" would replace the true.
ApiReply ok_reply(Json extra) {
  Json body = Json::object();
  body["ok"] = true;
  for (auto& [key, value] : extra.items()) body[key] = value;
  return ApiReply{200, body};
}

// A refusal keeps HTTP status 200 and puts the reason in the body; error_reply with another status
// is for requests that fail as requests (401, 404, 500 and so on).
ApiReply refusal(const std::string& error, Json extra) {
  return error_reply(200, error, std::move(extra));
}

ApiReply error_reply(int status, const std::string& error, Json extra) {
  Json body = Json::object();
  body["ok"] = false;
  body["error"] = error;
  // Copied last, so an `extra` key named "error" or "ok" overrides the values set above.
  for (auto& [key, value] : extra.items()) body[key] = value;
  return ApiReply{status, body};
}

namespace {
// The reentrant gmtime_r/localtime_r fill a local tm, so concurrent request threads do not share
// the C library's static one.
std::string format_time(const char* format, bool utc) {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (utc) {
    gmtime_r(&now, &parts);
  } else {
    localtime_r(&now, &parts);
  }
  char buffer[64];
  std::strftime(buffer, sizeof buffer, format, &parts);
  return buffer;
}

std::int64_t unix_now() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

// The role given to the account that ensure_first_owner creates.
constexpr const char* kOwnerRole = "owner";
}  // namespace

std::string now_iso() {
  return format_time("%Y-%m-%dT%H:%M:%SZ", true);
}
// Local date, not UTC: read_ready ends its cache key with it, so cached answers stop matching at
// local midnight.
std::string today_text() {
  return format_time("%Y-%m-%d", false);
}
// Month and day are written without leading zeros while hours, minutes and seconds always have two
// digits: month 3, day 7 at 9:05:01 is written as ".../3/7 09:05:01".
std::string now_local_text() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d/%d/%d %02d:%02d:%02d", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return buffer;
}

std::string trim(const std::string& text) {
  // Each byte is cast to unsigned char before isspace, because bytes of UTF-8 text are negative as
  // plain char; a text of spaces only becomes empty.
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// db_ is built from `options` before it is moved and guard_ from `options_` after it is filled;
// both depend on the header declaring db_, options_ and guard_ in that order.
Service::Service(ServiceOptions options)
    : db_(options.data_dir / "norvale.db"),
      options_(std::move(options)),
      guard_(options_.signin) {
  // A database opened read-only gets none of the start's cleanup writes.
  if (db_.read_only()) return;
  try {
    // Sessions that ran out more than a week ago are of no use, not even for `tokenExpired`.
    db_.transaction([&](sqlite3* db) {
      Statement st(db, "DELETE FROM sessions WHERE expires_at < ?1");
      // 7 * 24 * 3600 = 604800 seconds: a session whose expiry is less than a week old keeps its
      // row, so signed_in can still answer `tokenExpired` for it.
      st.bind(1, unix_now() - 7 * 24 * 3600);
      st.run();
    });
    // Inside the same try, so a DiskFull from the session cleanup or from this step reopens the
    // database read-only.
    prepare_finance_store(db_);
  } catch (const DiskFull&) {
    // No room for the start's own writes: what is stored is served read-only.
    db_.reopen_read_only();
  }
}

// The count is read once outside any transaction and read again inside it, so only one caller
// creates the owner even when two get past the first check.
FirstOwner Service::ensure_first_owner(const std::optional<std::string>& configured_password) {
  FirstOwner result;
  bool any = false;
  db_.read([&](sqlite3* db) { any = records::count(db, "users") > 0; });
  if (any) {
    forget_stale_initial_password();
    return result;
  }
  db_.transaction([&](sqlite3* db) {
    if (records::count(db, "users") > 0) return;
    result.created = true;
    // An empty configured password counts as none, and a random one is made up.
    result.generated = !configured_password || configured_password->empty();
    result.password = result.generated ? random_password() : *configured_password;
    Json owner = {{"id", "u_admin"},
                  {"username", "admin"},
                  {"name", "老板"},
                  {"role", kOwnerRole},
                  {"store", "s1"},
                  {"phone", nullptr},
                  {"enabled", true},
                  {"passwordHash", sha256_hex(result.password)},
                  {"passwordHint", nullptr},
                  {"createdAt", today_text()},
                  {"extraPerms", Json::array()},
                  {"deniedPerms", Json::array()}};
    // The fixed id "u_admin" is the only one has_initial_password recognises.
    records::put(db, "users", "u_admin", owner);
  });
  return result;
}

bool Service::has_initial_password(const Json& user) const {
  // Only the first line of the file is read; a missing or unreadable file, or an empty first line,
  // counts as no initial password.
  if (text_field(user, "id") != "u_admin") return false;
  std::ifstream in(first_owner_password_file());
  std::string password;
  if (!in || !std::getline(in, password) || password.empty()) return false;
  return constant_time_equal(sha256_hex(password), text_field(user, "passwordHash"));
}

void Service::forget_stale_initial_password() {
  // Filesystem errors land in `ec` and are ignored, so a file that cannot be checked or removed
  // never throws.
  std::error_code ec;
  if (!std::filesystem::exists(first_owner_password_file(), ec)) return;
  std::optional<Json> owner;
  db_.read([&](sqlite3* db) { owner = records::get(db, "users", "u_admin"); });
  // The file stays while the owner still has the password it holds, and is removed once the owner
  // is gone or has another password.
  if (owner && has_initial_password(*owner)) return;
  std::filesystem::remove(first_owner_password_file(), ec);
}

namespace {
// One line per failed sign-in on standard output, with the client's address. The account
// name is cut and stripped of control characters so that a line stays one line.
void log_failed_signin(const std::string& username, const std::string& address,
                       const SigninGuard::Failure& failure) {
  std::string name;
  // Only the first 64 bytes are kept, and bytes below 0x20 and DEL (0x7f) become '?', so a newline
  // in the name cannot start a new log line.
  for (char c : username.substr(0, 64)) {
    name += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  }
  std::string line = "[登录] 登录失败: 账号 \"" + name + "\"，来自 " + address + "（该账号连续第 " +
                     std::to_string(failure.account_failures) + " 次，该地址连续第 " +
                     std::to_string(failure.address_failures) + " 次）";
  if (failure.locked_now) line += "，账号已锁定";
  line += "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// An account name as sign-ins compare it: ignoring letter case.
std::string lowered(std::string name) {
  // "Admin" and "ADMIN" name the same account both here and in guard_.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Whether a password's SHA-256 is the stored digest, compared in constant time; a stored digest
// that is not 64 digits (or none, for an unknown account) is compared as zeros, so that timing
// tells nothing.
bool password_matches(const std::string& password, std::string stored_hash) {
  // An empty or malformed stored digest becomes 64 '0' characters, so the comparison runs over the
  // same length for any account.
  if (stored_hash.size() != 64) stored_hash = std::string(64, '0');
  return constant_time_equal(sha256_hex(password), stored_hash);
}

// A sign-in refused by a lock or a back-off: status 200 like every refusal, answered at once.
ApiReply guard_refusal(const SigninVerdict& verdict) {
  // The same number of seconds goes into the body's "retryAfter" and the Retry-After header.
  Json extra = {{"retryAfter", verdict.retry_after_seconds}};
  if (verdict.locked) extra["locked"] = true;
  ApiReply reply = refusal(verdict.error, std::move(extra));
  reply.headers.emplace_back("Retry-After", std::to_string(verdict.retry_after_seconds));
  return reply;
}
}  // namespace

ApiReply Service::login(const ApiRequest& request, const Json& body) {
  // The username is trimmed but the password is not, so spaces around a password count.
  std::string username = trim(text_field(body, "username"));
  std::string password = text_field(body, "password");
  if (username.empty() || password.empty()) return refusal("请输入账号和密码");
  const std::string account = lowered(username);

  // A lock or a back-off still running is answered at once, before the password is looked at.
  SigninVerdict verdict = guard_.check(account, request.client_address);
  if (!verdict.allowed) return guard_refusal(verdict);

  // The default answer covers both an unknown account and a wrong password, so the two cannot be
  // told apart.
  ApiReply reply = refusal("账号或密码错误");
  // On a full disk the session has no row: it is kept in memory, and the account's last
  // sign-in time is not updated.
  bool disk_full = false;
  // Runs at most twice: in a transaction, and after a DiskFull again under db_.read with
  // `disk_full` set, so that pass keeps the session in memory and writes nothing.
  auto sign_in = [&](sqlite3* db) {
    std::optional<Json> found;
    for (auto& user : records::list(db, "users")) {
      // Every account is scanned and the last one that matches without regard to case wins.
      if (lowered(text_field(user, "username")) == account) found = user;
    }
    // The digest is compared even for an unknown account so that timing tells nothing.
    const std::string stored = found ? text_field(*found, "passwordHash") : std::string();
    bool match = password_matches(password, stored);
    // A disabled account answers the same whether or not the password was right.
    if (found && found->value("enabled", Json(true)) == Json(false)) {
      reply = refusal("该账号已停用，请联系管理员");
      return;
    }
    if (!found || !match) return;
    std::string token = random_token();
    std::int64_t now = unix_now();
    if (disk_full) {
      std::lock_guard<std::mutex> hold(memory_sessions_mutex_);
      // Keyed by the token's digest like the stored rows; the account's digest at sign-in lets
      // signed_in end the session after a password change.
      memory_sessions_[sha256_hex(token)] = {text_field(*found, "id"),
                                             now + options_.token_ttl_seconds, stored};
    } else {
      Statement st(db,
                   "INSERT INTO sessions (token_hash, user_id, created_at, expires_at) "
                   "VALUES (?1, ?2, ?3, ?4)");
      st.bind(1, sha256_hex(token))
          .bind(2, text_field(*found, "id"))
          .bind(3, now)
          .bind(4, now + options_.token_ttl_seconds);
      st.run();
      (*found)["lastLogin"] = now_local_text();
      records::put(db, "users", text_field(*found, "id"), *found);
    }
    Json user = {{"id", text_field(*found, "id")},
                 {"username", text_field(*found, "username")},
                 {"name", text_field(*found, "name", text_field(*found, "username"))},
                 {"role", text_field(*found, "role", "cashier")},
                 {"store", text_field(*found, "store", "s1")}};
    // The plain token appears only in this answer; storage and memory keep its SHA-256.
    reply = ok_reply({{"token", token}, {"user", user}, {"expiresIn", options_.token_ttl_seconds}});
    if (has_initial_password(*found)) reply.body["initialPassword"] = true;
  };
  try {
    db_.transaction(sign_in);
  } catch (const DiskFull&) {
    disk_full = true;
    // The failed transaction may already have set an "ok" reply before its commit failed, so the
    // reply is reset before the in-memory pass.
    reply = refusal("账号或密码错误");
    db_.read(sign_in);
  }
  if (reply.body.value("ok", false)) {
    guard_.record_success(account, request.client_address);
  } else {
    auto failure = guard_.record_failure(account, request.client_address);
    log_failed_signin(username, request.client_address, failure);
    // The failure that locks the account says so at once.
    if (failure.locked_now) {
      SigninVerdict locked = guard_.check(account, request.client_address);
      if (!locked.allowed) reply = guard_refusal(locked);
    }
  }
  return reply;
}

namespace {
std::string bearer_token(const std::string& header) {
  const std::string prefix = "Bearer ";
  // The prefix is case-sensitive and must be followed by something: "Bearer " alone or "bearer
  // abc" gives no token, and "Bearer  abc " gives "abc".
  if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) return "";
  return trim(header.substr(prefix.size()));
}
}  // namespace

// Always answers ok, with no token or an unknown one too.
ApiReply Service::logout(const ApiRequest& request) {
  std::string token = bearer_token(request.authorization);
  if (!token.empty()) {
    const std::string token_hash = sha256_hex(token);
    {
      std::lock_guard<std::mutex> hold(memory_sessions_mutex_);
      memory_sessions_.erase(token_hash);
    }
    try {
      db_.transaction([&](sqlite3* db) {
        Statement st(db, "DELETE FROM sessions WHERE token_hash = ?1");
        st.bind(1, token_hash);
        st.run();
      });
    } catch (const DiskFull&) {
      // The row stays on a full disk: the session ends in memory.
      std::lock_guard<std::mutex> hold(memory_sessions_mutex_);
      // signed_in checks this set before the sessions table, so the row that could not be deleted
      // no longer signs anyone in.
      ended_sessions_.insert(token_hash);
    }
  }
  return ok_reply();
}

namespace {
size_t utf8_length(const std::string& text) {
  size_t n = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: "ab密码" is 8 bytes
  // and 4 characters.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}
}  // namespace

ApiReply Service::change_own_password(Call& call) {
  std::string current = text_field(call.body, "current");
  std::string next = text_field(call.body, "password");
  // These checks come before guard_, so malformed requests are not counted as wrong guesses.
  if (current.empty() || next.empty()) return refusal("请输入当前密码和新密码");
  if (utf8_length(next) < 6) return refusal("新密码至少 6 位");
  if (next == current) return refusal("新密码不能与当前密码相同");
  const std::string id = text_field(call.user, "id");
  const std::string account = lowered(text_field(call.user, "username"));
  // Guessing the current password with a token counts as guessing it at the sign-in.
  SigninVerdict verdict = guard_.check(account, call.request.client_address);
  if (!verdict.allowed) return guard_refusal(verdict);

  // The digest of the caller's own token: the delete below ends every other stored session of the
  // account and keeps this one.
  const std::string keep = sha256_hex(bearer_token(call.request.authorization));
  bool changed = false;
  ApiReply reply = refusal("当前密码不正确");
  db_.transaction([&](sqlite3* db) {
    std::optional<Json> user = records::get(db, "users", id);
    if (!user) return;
    if (!password_matches(current, text_field(*user, "passwordHash"))) return;
    (*user)["passwordHash"] = sha256_hex(next);
    records::put(db, "users", id, *user);
    Statement st(db, "DELETE FROM sessions WHERE user_id = ?1 AND token_hash <> ?2");
    st.bind(1, id).bind(2, keep);
    st.run();
    changed = true;
    reply = ok_reply();
  });
  if (!changed) {
    // Any failure, including an account deleted since sign-in, counts against the account and
    // address as a failed sign-in does.
    auto failure = guard_.record_failure(account, call.request.client_address);
    log_failed_signin(text_field(call.user, "username"), call.request.client_address, failure);
    return reply;
  }
  guard_.record_success(account, call.request.client_address);
  // After the change the first-owner password file no longer matches and is removed.
  forget_stale_initial_password();
  return reply;
}

std::variant<Json, ApiReply> Service::signed_in(const std::string& authorization,
                                               std::vector<Json>* roles) {
  std::string token = bearer_token(authorization);
  if (token.empty()) return error_reply(401, "未登录，请先登录");
  const std::string token_hash = sha256_hex(token);
  {
    std::lock_guard<std::mutex> hold(memory_sessions_mutex_);
    if (ended_sessions_.count(token_hash)) return error_reply(401, "登录已失效，请重新登录");
  }
  // The session, its account and (when asked for) the roles are read under one hold of the
  // connection, not one after the other behind other writers' commits.
  std::optional<std::string> user_id;
  std::optional<Json> user;
  bool expired = false;
  // Reads the account and, when asked, the roles inside whichever read it is called from.
  auto read_user = [&](sqlite3* db) {
    user = records::get(db, "users", *user_id);
    if (roles) *roles = records::list(db, "roles");
  };
  db_.read([&](sqlite3* db) {
    Statement st(db, "SELECT user_id, expires_at FROM sessions WHERE token_hash = ?1");
    st.bind(1, token_hash);
    if (!st.step()) return;
    // Expiry is inclusive: a session whose expires_at equals the current second has ended.
    if (st.integer(1) <= unix_now()) {
      expired = true;
      return;
    }
    user_id = st.text(0);
    read_user(db);
  });
  std::optional<std::string> password_hash;  // of a session kept in memory
  // Memory sessions are consulted only when there was no row at all; an expired stored row never
  // falls through to them.
  if (!user_id && !expired) {
    std::lock_guard<std::mutex> hold(memory_sessions_mutex_);
    auto it = memory_sessions_.find(token_hash);
    if (it != memory_sessions_.end()) {
      expired = it->second.expires_at <= unix_now();
      if (!expired) {
        user_id = it->second.user_id;
        password_hash = it->second.password_hash;
      }
    }
    // Runs in a second read, since the first one found no row.
    if (user_id) db_.read(read_user);
  }
  // Only an expired session gets `tokenExpired`; an unknown or ended token gets the plain 401.
  if (expired) return error_reply(401, "登录已过期，请重新登录", {{"tokenExpired", true}});
  if (!user_id) return error_reply(401, "登录已失效，请重新登录");

  if (!user || user->value("enabled", Json(true)) == Json(false)) {
    return error_reply(401, "账号已停用或已删除，请重新登录");
  }
  // A changed password ends the sessions kept in memory as it ends the stored ones.
  if (password_hash && text_field(*user, "passwordHash") != *password_hash) {
    return error_reply(401, "登录已失效，请重新登录");
  }
  return *user;
}

std::optional<ApiReply> Service::sign_in_refusal(const std::string& authorization) {
  // Called by the transport apart from handle, so it needs its own catch to turn an exception into
  // a 500.
  try {
    auto who = signed_in(authorization);
    if (auto* refusal = std::get_if<ApiReply>(&who)) return *refusal;
    return std::nullopt;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[数据服务] 处理请求失败: %s\n", e.what());
    return error_reply(500, "服务器内部错误");
  }
}

ApiReply Service::handle(const ApiRequest& request) {
  try {
    const auto& seg = request.segments;
    for (const auto& segment : seg) {
      // Any segment or query key or value that is not UTF-8 is refused before any other check.
      if (!is_valid_utf8(segment)) return error_reply(400, "请求路径不合法");
    }
    for (const auto& [key, value] : request.query) {
      if (!is_valid_utf8(key) || !is_valid_utf8(value)) return error_reply(400, "请求参数不合法");
    }
    if (seg.size() == 1 && seg[0] == "health" && request.method == "GET") {
      return ok_reply();
    }

    Json body = Json::object();
    if (request.method == "POST" || request.method == "PUT") {
      // A body of whitespace only is left as the empty object instead of being parsed.
      if (!trim(request.body).empty()) {
        if (auto problem = parse_request_body(request.body, body)) {
          return error_reply(400, *problem);
        }
      }
    }

    if (seg.size() == 2 && seg[0] == "auth" && seg[1] == "login") {
      if (request.method != "POST") return error_reply(405, "不支持的请求方法");
      return login(request, body);
    }
    if (seg.size() == 2 && seg[0] == "auth" && seg[1] == "logout" && request.method == "POST") {
      return logout(request);
    }

    // Everything else needs a valid sign-in token.
    std::vector<Json> roles;
    auto who = signed_in(request.authorization, &roles);
    if (auto* refusal = std::get_if<ApiReply>(&who)) return *refusal;
    std::optional<Json> user = std::get<Json>(std::move(who));
    // The roles come from the same read as the account, so the permissions below match that
    // account's state.
    Call call{request, std::move(body), *user, {}, std::make_shared<RoleBook>(std::move(roles))};
    call.perms = effective_permissions(*call.roles, call.user);
    if (request.method == "GET") return read_ready(call);
    return route(call);
  } catch (const RecordTooLarge& e) {
    return error_reply(413, e.what());
  } catch (const DiskFull&) {
    // Nothing of the write was kept; the page tries again later, as after any 5xx.
    std::fprintf(stderr, "[数据服务] 磁盘已满，写入未完成\n");
    return error_reply(507, kDiskFullMessage);
  } catch (const std::exception& e) {
    // The cause goes to the service's log only: an answer never carries internal text.
    std::fprintf(stderr, "[数据服务] 处理请求失败: %s\n", e.what());
    return error_reply(500, "服务器内部错误");
  }
}

ApiReply Service::read_ready(Call& call) {
  // What an answer depends on besides the data: who asks (rights, store, hidden fields), what
  // they ask, and the day (ratios in force today).
  std::string key = text_field(call.user, "id");
  key += '\n';
  // Example: user "u1" asking GET /api/users?store=s1 gives "u1\n/users\nstore=s1\n" plus today's
  // date; the query is a std::map, so parameter order in the URL does not change the key.
  for (const auto& segment : call.request.segments) key += "/" + segment;
  for (const auto& [name, value] : call.request.query) {
    key += '\n';
    key += name;
    key += '=';
    key += value;
  }
  key += '\n' + today_text();
  // Taken before the read: an answer is never kept under a version older than its data.
  const std::uint64_t version = db_.version();
  if (auto ready = answers_.find(key, version)) {
    ApiReply reply;
    reply.ready = std::move(ready);
    return reply;
  }
  ApiReply reply = route(call);
  // Only plain 200 JSON answers are kept; downloads and answers with extra headers are sent once
  // and made again next time.
  if (reply.status != 200 || !reply.content_type.empty() || !reply.headers.empty()) return reply;
  auto ready = std::make_shared<const ReadyAnswer>(
      reply.raw.empty() ? json_text(reply.body) : std::move(reply.raw));
  answers_.keep(key, version, ready);
  ApiReply out;
  out.ready = std::move(ready);
  return out;
}

ApiReply Service::route(Call& call) {
  const auto& seg = call.request.segments;
  const std::string& method = call.request.method;
  // Users and roles are tried first; a method or depth they do not serve falls through to the
  // other routers in this order, the first answer wins, and a request none answers gets 404.
  if (seg.empty()) return error_reply(404, "没有这个资源");

  if (seg.size() == 2 && seg[0] == "auth" && seg[1] == "password" && method == "POST") {
    return change_own_password(call);
  }
  if (seg[0] == "users") {
    if (seg.size() == 1 && method == "GET") return list_users(call);
    if (seg.size() == 1 && method == "POST") return create_user(call);
    if (seg.size() == 2 && method == "PUT") return update_user(call, seg[1]);
    if (seg.size() == 2 && method == "DELETE") return delete_user(call, seg[1]);
  } else if (seg[0] == "roles") {
    if (seg.size() == 1 && method == "GET") return list_roles(call);
    if (seg.size() == 1 && method == "POST") return create_role(call);
    if (seg.size() == 2 && method == "PUT") return update_role(call, seg[1]);
    if (seg.size() == 2 && method == "DELETE") return delete_role(call, seg[1]);
  } else if (seg.size() == 2 && seg[0] == "sync" && seg[1] == "users" && method == "POST") {
    return sync_users(call);
  } else if (seg.size() == 2 && seg[0] == "sync" && seg[1] == "roles" && method == "POST") {
    return sync_roles(call);
  } else if (seg.size() == 2 && seg[0] == "seed" && seg[1] == "roles" && method == "POST") {
    return seed_roles(call);
  }
  if (auto reply = route_finance(call)) return *reply;
  if (auto reply = route_schedules(call)) return *reply;
  if (auto reply = route_holidays(call)) return *reply;
  if (auto reply = route_exports(call)) return *reply;
  if (auto reply = route_shareholders(db_, call)) return *reply;
  if (auto reply = route_collections(call)) return *reply;
  return error_reply(404, "没有这个资源");
}

}  // namespace norvale
