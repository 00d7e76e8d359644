// Prepaid electricity, judged against the token's user one write at a time (direct writes, every
// record of /sync/electric and the seed alike):
// - meters need electric:config; a whole meter holds a name that is not blank and a ratio and a
//   price above 0;
// - readings need electric:read and name a stored meter, with a real date and a value ≥ 0;
// - a new or deleted bill needs electric:read, and so does any change of a stored bill but one of
//   its deduction alone (a top-up paying it, a revocation giving its money back), which
//   electric:pay may also make; a bill names a stored meter and holds 0 ≤ deducted ≤ amount;
// - balance entries are never changed once stored (a stored top-up may only be marked revoked);
//   moving a balance needs electric:read or electric:pay, and a top-up or a revocation needs
//   electric:pay. A top-up is revoked once: a second revocation is refused, the same one sent
//   again changes nothing.
// A meter's balance is its opening balance plus the amounts of its stored entries, in fen.
#include "service/electric_rules.h"

#include <cstdint>
#include <map>
#include <set>

#include "service/input_rules.h"
#include "service/money_dates.h"
#include "service/records.h"

namespace norvale {

const char* const kNoReadingRight = "没有抄表的权限";

namespace {

constexpr const char* kNoConfigRight = "没有配置电表的权限";
constexpr const char* kNoPayRight = "没有电费缴费的权限";
constexpr const char* kNoMeter = "电表不存在";
constexpr const char* kAlreadyRevoked = "这笔充值已撤销";
constexpr const char* kNoTopUp = "找不到这条充值记录";
constexpr const char* kOnlyTopUps = "只能撤销充值记录";
constexpr const char* kTopUp = "充值";

bool may_configure(const Service::Call& call) {
  return call.can("electric:config");
}
bool may_read_meters(const Service::Call& call) {
  return call.can("electric:read");
}

// A field under its camel-case name or, when that holds nothing, its snake-case one.
std::string text_of(const Json& record, const char* name, const char* snake) {
  std::string value = text_field(record, name);
  return value.empty() ? text_field(record, snake) : value;
}

std::string meter_of(const Json& record) {
  return text_of(record, "meterId", "meter_id");
}

bool meter_stored(sqlite3* db, const std::string& id) {
  return !id.empty() && records::get(db, "meters", id).has_value();
}

// A number above 0 (an absent field counts only when `whole`).
bool positive(const Json& fields, const char* key) {
  auto it = fields.find(key);
  return it != fields.end() && it->is_number() && it->get<double>() > 0;
}

// ---- meters ----

std::optional<std::string> meter_problem(const Json& fields, bool whole) {
  if (!fields.is_object()) return "电表必须是对象";
  auto given = [&](const char* key) { return whole || fields.contains(key); };
  if (given("name")) {
    auto name = fields.find("name");
    if (name == fields.end() || !name->is_string() || blank(name->get_ref<const std::string&>())) {
      return "请填写电表名称";
    }
  }
  if (given("ratio") && !positive(fields, "ratio")) return "倍率必须大于 0";
  if (given("price") && !positive(fields, "price")) return "单价必须大于 0";
  return std::nullopt;
}

// ---- readings ----

std::optional<std::string> reading_problem(const Json& fields, bool whole) {
  if (!fields.is_object()) return "抄表记录必须是对象";
  auto given = [&](const char* key) { return whole || fields.contains(key); };
  if (given("date") && !is_calendar_date(text_field(fields, "date"))) {
    return "抄表日期不正确（YYYY-MM-DD）";
  }
  if (given("value")) {
    auto value = fields.find("value");
    if (value == fields.end() || !value->is_number() || !(value->get<double>() >= 0)) {
      return "读数必须 ≥ 0";
    }
  }
  return std::nullopt;
}

std::optional<std::string> reading_stored_problem(sqlite3* db, const Json& reading) {
  if (!meter_stored(db, meter_of(reading))) return kNoMeter;
  return std::nullopt;
}

// ---- bills ----

std::optional<std::string> bill_problem(const Json& fields, bool /*whole*/) {
  if (!fields.is_object()) return "电费单必须是对象";
  return std::nullopt;
}

// A money field in fen (absent or null: 0); the money check has refused anything else.
std::int64_t fen_of(const Json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return 0;
  return rounded_fen(it->get<double>()).value_or(0);
}

std::optional<std::string> bill_stored_problem(sqlite3* db, const Json& bill) {
  if (!meter_stored(db, meter_of(bill))) return kNoMeter;
  const std::int64_t deducted = fen_of(bill, "deducted");
  if (deducted < 0 || deducted > fen_of(bill, "amount")) return "已扣金额必须在 0 到电费金额之间";
  return std::nullopt;
}

// A bill's deduction alone: what a top-up paying it or a revocation giving back changes.
std::optional<std::string> judge_bill(const Service::Call& call, const std::optional<Json>& stored,
                                      Json* next) {
  if (call.can("electric:read")) return std::nullopt;
  const bool deduction_only =
      stored && next &&
      same_except(*stored, *next,
                  {"deducted", "dueAmount", "due_amount", "status", "clearedAt", "cleared_at"});
  if (deduction_only && call.can("electric:pay")) return std::nullopt;
  return kNoReadingRight;
}

// ---- balance entries ----

// An amount in fen as yuan: a whole number when it is one.
Json yuan(std::int64_t fen) {
  if (fen % 100 == 0) return fen / 100;
  return static_cast<double>(fen) / 100;
}

std::int64_t entry_fen(const Json& entry) {
  return fen_of(entry, "amount");
}

std::int64_t opening_fen(const Json& meter) {
  return fen_of(meter,
                holds_nothing(meter, "openingBalance") ? "opening_balance" : "openingBalance");
}

bool marked_revoked(const Json& entry) {
  return !holds_nothing(entry, "revokedAt");
}

// What a new entry must hold (its revocation fields are judged with the group).
std::optional<std::string> entry_problem(sqlite3* db, const Json& entry) {
  if (!meter_stored(db, meter_of(entry))) return kNoMeter;
  const std::string kind = text_field(entry, "kind");
  if (kind != kTopUp && kind != "抵扣" && kind != "补欠")
    return "余额流水类型不正确（充值、抵扣、补欠）";
  auto amount = entry.find("amount");
  if (amount == entry.end() || amount->is_null()) return "amount: 金额必须是数字";
  if (auto problem = money_problem(*amount, true)) return "amount: " + *problem;
  if (auto after = entry.find("after"); after != entry.end()) {
    if (auto problem = money_problem(*after, true)) return "after: " + *problem;
  }
  return std::nullopt;
}

}  // namespace

bool may_move_balance(const Service::Call& call) {
  return call.can("electric:read") || call.can("electric:pay");
}

Json electric_balances(sqlite3* db, const std::vector<Json>& entries) {
  std::map<std::string, std::int64_t> fen;
  for (const auto& meter : records::list(db, "meters"))
    fen[text_field(meter, "id")] = opening_fen(meter);
  for (const auto& entry : entries) fen[meter_of(entry)] += entry_fen(entry);
  Json out = Json::object();
  for (const auto& [meter, value] : fen) {
    if (!meter.empty()) out[meter] = yuan(value);
  }
  return out;
}

Json meter_balance(sqlite3* db, const std::string& meter) {
  auto stored = records::get(db, "meters", meter);
  std::int64_t fen = stored ? opening_fen(*stored) : 0;
  for (const auto& entry : records::list(db, kBalanceEntries)) {
    if (meter_of(entry) == meter) fen += entry_fen(entry);
  }
  return yuan(fen);
}

std::vector<Json> balance_entry_groups(const Json& entries) {
  std::vector<Json> groups;
  std::map<std::string, size_t> revocations;  // revoked top-up id → its group
  if (!entries.is_array()) return groups;
  for (const auto& entry : entries) {
    std::string key;
    if (entry.is_object()) {
      key = text_field(entry, "revokes");
      if (key.empty() && marked_revoked(entry)) key = text_field(entry, "id");
    }
    if (key.empty()) {
      groups.push_back(Json::array({entry}));
      continue;
    }
    auto [at, added] = revocations.emplace(key, groups.size());
    if (added) groups.push_back(Json::array());
    groups[at->second].push_back(entry);
  }
  return groups;
}

std::optional<std::string> store_balance_entries(sqlite3* db, const Service::Call& call,
                                                 const Json& group) {
  struct Item {
    std::string id;
    Json next;  // what the write leaves
    std::optional<Json> stored;
    bool changes = false;
  };
  std::vector<Item> items;
  std::map<std::string, const Json*> sent;  // id → entry as sent in this group
  for (const auto& entry : group) {
    auto id = entry.is_object() ? record_id(entry.value("id", Json())) : std::nullopt;
    if (!id) return "余额流水缺少 id";
    if (sent.count(*id)) continue;  // the first of an id sent twice counts
    Item item{*id, entry, records::get(db, kBalanceEntries, *id)};
    if (item.stored) {
      // Stored entries never change, but for the mark of a revoked top-up.
      item.next = *item.stored;
      if (marked_revoked(entry) && !marked_revoked(*item.stored)) {
        item.next["revokedAt"] = entry["revokedAt"];
        item.changes = true;
      }
    } else {
      item.next["id"] = *id;
      item.next.erase("operatorId");
      item.changes = true;
    }
    sent[*id] = &entry;
    items.push_back(std::move(item));
  }

  // The top-ups the group revokes: each is revoked once.
  std::set<std::string> revoked;
  for (const auto& item : items) {
    if (marked_revoked(*sent[item.id])) revoked.insert(item.id);
    std::string target = text_field(item.next, "revokes");
    if (!target.empty() && item.changes) revoked.insert(target);
  }
  bool changes = false;
  for (const auto& item : items) changes = changes || item.changes;
  for (const auto& id : revoked) {
    auto stored = records::get(db, kBalanceEntries, id);
    if (stored && marked_revoked(*stored) && changes) return kAlreadyRevoked;
  }
  if (!changes) return std::nullopt;

  // Rights: any movement needs one of the two; a top-up or a revocation needs electric:pay.
  if (!may_move_balance(call)) return kNoReadingRight;
  for (const auto& item : items) {
    if (!item.changes) continue;
    const bool paying = text_field(item.next, "kind") == kTopUp || marked_revoked(item.next) ||
                        !holds_nothing(item.next, "revokes");
    if (paying && !call.can("electric:pay")) return kNoPayRight;
  }

  // What the entries must hold.
  for (auto& item : items) {
    if (!item.changes) continue;
    if (!item.stored) {
      if (auto problem = entry_problem(db, item.next)) return problem;
      item.next["amount"] = yuan(entry_fen(item.next));
    }
    if (marked_revoked(item.next)) {
      if (text_field(item.next, "kind") != kTopUp) return kOnlyTopUps;
      if (!is_calendar_date(text_field(item.next, "revokedAt")))
        return "撤销日期不正确（YYYY-MM-DD）";
    }
    const std::string target = text_field(item.next, "revokes");
    if (!item.stored && !target.empty()) {
      // The top-up it gives back: of the same meter, stored or sent in this group, and marked
      // revoked by now.
      std::optional<Json> top_up = records::get(db, kBalanceEntries, target);
      bool marked = top_up && marked_revoked(*top_up);
      if (sent.count(target)) {
        if (!top_up) top_up = *sent[target];
        marked = marked || marked_revoked(*sent[target]);
      }
      if (!top_up || text_field(*top_up, "kind") != kTopUp ||
          meter_of(*top_up) != meter_of(item.next)) {
        return kNoTopUp;
      }
      if (!marked) return "撤销充值须同时标记原充值（revokedAt）";
    }
    if (item.next.dump().size() > kMaxRecordBytes) return RecordTooLarge().what();
  }
  for (const auto& item : items) {
    if (item.changes) records::put(db, kBalanceEntries, item.id, item.next);
  }
  return std::nullopt;
}

const CollectionRules& meter_rules() {
  static const CollectionRules rules{
      .may_write = may_configure,
      .no_right = kNoConfigRight,
      .problem = meter_problem,
      .private_fields = {},
      .may_read_private = nullptr,
  };
  return rules;
}

const CollectionRules& reading_rules() {
  static const CollectionRules rules{
      .may_write = may_read_meters,
      .no_right = kNoReadingRight,
      .problem = reading_problem,
      .private_fields = {},
      .may_read_private = nullptr,
      .stored_problem = reading_stored_problem,
  };
  return rules;
}

const CollectionRules& bill_rules() {
  static const CollectionRules rules{
      .may_write = may_read_meters,
      .no_right = kNoReadingRight,
      .problem = bill_problem,
      .private_fields = {},
      .may_read_private = nullptr,
      .judge_change = judge_bill,
      .stored_problem = bill_stored_problem,
  };
  return rules;
}

}  // namespace norvale
