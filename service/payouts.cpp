// Payout accounts (where a shareholder is paid) and payout records (the transfers a dividend
// asks for, "待转账" until someone marks them "已转账"). Accounts are written with
// shareholder:edit; batches and the marking of records with shareholder:distribute.
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "service/collection_rules.h"
#include "service/records.h"
#include "service/shareholders.h"

namespace norvale {
namespace shareholders {

namespace {

// Collection names that are also the first path segment route_payouts matches.
constexpr const char* kAccounts = "payout-accounts";
constexpr const char* kRecords = "payout-records";
constexpr const char* kOwnerKind = "shareholder";
// The only two statuses a record may have; new records start pending.
constexpr const char* kPending = "待转账";
constexpr const char* kPaid = "已转账";
// The accepted channel values; take_account refuses any other.
const std::set<std::string> kChannels = {"alipay", "wechat", "bank", "cash"};

std::string id_of(const Json& record) {
  return text_field(record, "id");
}

// The limit must be an integer with no other characters. An absent or unreadable value gives 500,
// and a number is kept within 1 to 5000: 0 gives 1, 9999 gives 5000 and 20x gives 500.
int limit_of(const std::map<std::string, std::string>& query) {
  auto it = query.find("limit");
  if (it == query.end()) return 500;
  try {
    size_t used = 0;
    int value = std::stoi(it->second, &used);
    if (used != it->second.size()) return 500;
    return std::clamp(value, 1, 5000);
  } catch (const std::exception&) {
    return 500;
  }
}

// Reads the account fields a body gives into `account` (all of them when `whole`).
std::optional<std::string> take_account(const Json& body, Json& account, bool whole) {
  // With `whole`, a missing channel is refused. Otherwise only the fields the body names are
  // checked and changed, which lets an update leave the rest as stored.
  if (whole || body.contains("channel")) {
    auto channel = body_text(body, "channel");
    if (!channel || !kChannels.count(*channel))
      return "收款方式不正确（alipay、wechat、bank、cash）";
    account["channel"] = *channel;
  }
  for (const char* key : {"accountNo", "accountName", "note"}) {
    if (!whole && !body.contains(key)) continue;
    auto text = body_text(body, key);
    if (!text) return std::string(key) + " 必须是文字";
    // Texts are stored with spaces trimmed.
    account[key] = trim_spaces(*text);
  }
  if (whole || body.contains("isDefault")) {
    // A missing or null flag stores false; only true stores true.
    const Json flag = body.value("isDefault", Json(false));
    if (!flag.is_boolean() && !flag.is_null()) return "isDefault 必须是 true 或 false";
    account["isDefault"] = flag == Json(true);
  }
  return std::nullopt;
}

// At most one default account per owner: the one just marked keeps it.
void keep_one_default(sqlite3* db, const Json& account) {
  // Runs after the marked account is written. Every other default account with the same owner kind
  // and owner id is rewritten with false, inside the caller's transaction.
  if (account.value("isDefault", false) != true) return;
  for (auto other : records::list(db, kAccounts)) {
    if (id_of(other) == id_of(account) || other.value("isDefault", false) != true) continue;
    if (text_field(other, "ownerKind") != text_field(account, "ownerKind") ||
        text_field(other, "ownerId") != text_field(account, "ownerId")) {
      continue;
    }
    other["isDefault"] = false;
    records::put(db, kAccounts, id_of(other), other);
  }
}

ApiReply create_account(Database& db, const Service::Call& call) {
  const Json& body = call.body;
  auto kind = body_text(body, "ownerKind");
  // An empty owner kind is accepted and stored as shareholder, the only named kind.
  if (!kind || (!kind->empty() && *kind != kOwnerKind)) return refusal("收款人类型不正确");
  const std::string owner = text_field(body, "ownerId");
  const std::string id = new_record_id("pa_");
  Json account = {{"id", id}, {"ownerKind", kOwnerKind}, {"ownerId", owner}};
  if (auto problem = take_account(body, account, true)) return refusal(*problem);
  account["createdAt"] = now_local_text();
  ApiReply reply = ok_reply({{"id", id}});
  db.transaction([&](sqlite3* db) {
    // The shareholder is checked in the same transaction as the write, so no account is stored for
    // an owner unknown at that moment.
    if (!shareholder_known(db, owner)) {
      reply = refusal(kUnknownShareholder);
      return;
    }
    records::put(db, kAccounts, id, account);
    keep_one_default(db, account);
  });
  return reply;
}

ApiReply update_account(Database& db, const Service::Call& call, const std::string& id) {
  ApiReply reply = ok_reply({{"id", id}});
  db.transaction([&](sqlite3* db) {
    auto stored = records::get(db, kAccounts, id);
    if (!stored) {
      reply = refusal("收款账户不存在");
      return;
    }
    Json account = *stored;
    if (auto problem = take_account(call.body, account, false)) {
      reply = refusal(*problem);
      return;
    }
    // An update that changes nothing writes nothing and leaves other accounts' defaults alone.
    if (account == *stored) return;
    records::put(db, kAccounts, id, account);
    keep_one_default(db, account);
  });
  return reply;
}

// One record per item, all or nothing; the first faulty item refuses the batch.
ApiReply payout_batch(Database& db, const Service::Call& call) {
  const Json& body = call.body;
  auto date = date_or_today(body, "date");
  if (!date) return refusal("日期格式不正确");
  auto scene = body_text(body, "scene");
  if (!scene) return refusal("scene 必须是文字");
  const Json items = body.value("items", Json());
  if (!items.is_array() || items.empty()) return refusal("转账清单为空");

  ApiReply reply;
  // Records are only collected while items are checked, and all of them are written after the
  // loop, so a refused item leaves no record of the batch.
  db.transaction([&](sqlite3* db) {
    const std::string batch = new_record_id("pay_");
    const std::string at = now_local_text();
    std::vector<Json> stored;
    for (size_t i = 0; i < items.size(); ++i) {
      const Json& item = items[i];
      const std::string which = "第 " + std::to_string(i + 1) + " 项：";
      // Sets the refusal with the item's 1-based number; `return problem(...)` then leaves the
      // transaction body at once.
      auto problem = [&](const std::string& text) {
        reply = refusal(which + text);
        return;
      };
      if (!item.is_object()) return problem("格式不正确");
      auto kind = body_text(item, "ownerKind");
      if (!kind || (!kind->empty() && *kind != kOwnerKind)) return problem("收款人类型不正确");
      auto holder = records::get(db, kShareholders, text_field(item, "ownerId"));
      if (!holder) return problem(kUnknownShareholder);
      // The amount passes through fen, so the stored yuan are rebuilt from a whole number of fen;
      // zero or negative amounts are refused.
      auto fen = fen_of(item.value("amount", Json()));
      if (!fen || *fen <= 0) return problem("金额必须大于 0");
      // The owner id and name are copied from the stored shareholder at batch time, and an empty
      // scene becomes dividend.
      Json record = {{"id", new_record_id("pr_")},
                     {"batchId", batch},
                     {"scene", scene->empty() ? "dividend" : *scene},
                     {"date", *date},
                     {"ownerKind", kOwnerKind},
                     {"ownerId", id_of(*holder)},
                     {"ownerName", text_field(*holder, "name")},
                     {"amount", yuan_of(*fen)}};
      if (auto wrong = take_account(item, record, true)) return problem(*wrong);
      // take_account always sets isDefault, which a transfer record does not keep, and empty
      // account texts are dropped rather than stored empty.
      record.erase("isDefault");
      for (const char* key : {"accountNo", "accountName", "note"}) {
        if (record[key] == "") record.erase(key);
      }
      record["status"] = kPending;
      record["createdBy"] = display_name_of(call);
      record["createdAt"] = at;
      stored.push_back(std::move(record));
    }
    Json ids = Json::array();
    for (const auto& record : stored) {
      records::put(db, kRecords, id_of(record), record);
      ids.push_back(id_of(record));
    }
    // Ids come back in item order, and every record shares the batch id and createdAt.
    reply = ok_reply({{"batchId", batch}, {"count", stored.size()}, {"ids", ids}});
  });
  return reply;
}

// Marks a record transferred (with `paidAt`, now when not given) or back to pending.
ApiReply mark_record(Database& db, const Service::Call& call, const std::string& id) {
  auto status = body_text(call.body, "status");
  if (!status || (*status != kPending && *status != kPaid)) {
    return refusal("转账状态只能是「待转账」或「已转账」");
  }
  auto paid_at = body_text(call.body, "paidAt");
  if (!paid_at) return refusal("paidAt 必须是文字");
  ApiReply reply = ok_reply({{"id", id}});
  db.transaction([&](sqlite3* db) {
    auto stored = records::get(db, kRecords, id);
    if (!stored) {
      reply = refusal("转账记录不存在");
      return;
    }
    Json record = *stored;
    record["status"] = *status;
    if (*status == kPaid) {
      // A blank or all-space paidAt takes the current local time, and paidBy is the caller's
      // display name.
      record["paidAt"] = trim_spaces(*paid_at).empty() ? now_local_text() : trim_spaces(*paid_at);
      record["paidBy"] = display_name_of(call);
    } else {
      // Going back to pending drops both fields, so a record marked paid again gets fresh ones.
      record.erase("paidAt");
      record.erase("paidBy");
    }
    records::put(db, kRecords, id, record);
  });
  return reply;
}

}  // namespace

std::optional<ApiReply> route_payouts(Database& db, Service::Call& call) {
  const auto& seg = call.request.segments;
  const std::string& method = call.request.method;
  const std::string& what = seg[0];
  if (what != kAccounts && what != kRecords && what != "payout-batch") return std::nullopt;

  if (method == "GET" && seg.size() == 1 && what != "payout-batch") {
    // Without view permission the list is empty with status 200, not a refusal.
    if (!call.can("shareholder:view")) return ApiReply{200, Json::array()};
    std::vector<Json> list;
    db.read([&](sqlite3* db) { list = records::list(db, what); });
    Json out = Json::array();
    if (what == kAccounts) {
      for (auto& account : list) out.push_back(std::move(account));
    } else {
      // Newest first, at most `limit`.
      const size_t limit = static_cast<size_t>(limit_of(call.request.query));
      for (auto it = list.rbegin(); it != list.rend() && out.size() < limit; ++it) {
        out.push_back(std::move(*it));
      }
    }
    return ApiReply{200, std::move(out)};
  }

  if (what == kAccounts) {
    bool write = (seg.size() == 1 && method == "POST") ||
                 (seg.size() == 2 && (method == "PUT" || method == "DELETE"));
    if (!write) return error_reply(405, "不支持的请求方法");
    if (!call.can("shareholder:edit")) return refusal(kNoEdit);
    if (method == "POST") return create_account(db, call);
    if (method == "PUT") return update_account(db, call, seg[1]);
    // Deleting does not check that the account exists, and the reply names the id either way.
    db.transaction([&](sqlite3* db) { records::remove(db, kAccounts, seg[1]); });
    return ok_reply({{"id", seg[1]}});
  }
  // Records are created only by POST to payout-batch and changed only by PUT on one record;
  // nothing here deletes a record.
  bool batch = what == "payout-batch" && seg.size() == 1 && method == "POST";
  bool mark = what == kRecords && seg.size() == 2 && method == "PUT";
  if (!batch && !mark) return error_reply(405, "不支持的请求方法");
  if (!call.can("shareholder:distribute")) return refusal(kNoDistribute);
  return batch ? payout_batch(db, call) : mark_record(db, call, seg[1]);
}

}  // namespace shareholders
}  // namespace norvale
