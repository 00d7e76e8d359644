// Business records: one generic mechanism for collections of JSON records keyed by id (list,
// create or replace, patch, delete, synchronise), with the few rules callers rely on.
#include <algorithm>
#include <set>

#include "service/approval_rules.h"
#include "service/database.h"
#include "service/defaults.h"
#include "service/electric_rules.h"
#include "service/finance_rules.h"
#include "service/input_rules.h"
#include "service/payroll_rules.h"
#include "service/purchase_rules.h"
#include "service/records.h"
#include "service/schedule_rules.h"
#include "service/service.h"
#include "service/shared_settings.h"
#include "service/staff_rules.h"

namespace norvale {

namespace {

struct Family {
  const char* path;                        // first path segment, also the collection's name
  const char* id_prefix;                   // for records posted without an id
  const char* write_perm;                  // permission needed to change it, or nullptr
  bool toggle;                             // has POST /{id}/toggle
  const CollectionRules* rules = nullptr;  // record by record rules of its own
};

const std::vector<Family> kFamilies = {
    {"employees", "e_", nullptr, false, &employee_rules()},
    {"approvals", "ap_", nullptr, false, &approval_rules()},
    {"suppliers", "sup_", nullptr, false, &supplier_rules()},
    {"purchases", "po_", nullptr, false, &purchase_rules()},
    {"meters", "mtr_", nullptr, false, &meter_rules()},
    {"meter-readings", "rd_", nullptr, false, &reading_rules()},
    {"electric-bills", "bl_", nullptr, false, &bill_rules()},
    {"payslips", "slip_", nullptr, false, &payslip_rules()},
    {"receivables", "ar_", nullptr, false, &receivable_rules()},
    {"finance", "fr_", nullptr, false},
    {"app-config", "cfg_", "system:config", true},
    {"accounts", "acc_", "finance:edit", true},
};

const std::set<std::string> kConfigTypes = {"store",        "income_item",    "expense_category",
                                            "expense_item", "post",           "dept",
                                            "shift",        "goods_category", "goods_unit"};

const Family* family_of(const std::string& path) {
  for (const auto& family : kFamilies) {
    if (path == family.path) return &family;
  }
  return nullptr;
}

// The first of the given fields that holds text.
std::string field_text(const Json& record, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    std::string value = text_field(record, key);
    if (!value.empty()) return value;
  }
  return "";
}

size_t count_where(sqlite3* db, const char* collection, std::initializer_list<const char*> keys,
                   const std::string& value) {
  size_t n = 0;
  for (const auto& record : records::list(db, collection)) {
    if (field_text(record, keys) == value) ++n;
  }
  return n;
}

// The money fields of the families without rules of their own (yuan; `signed_amount` where a
// negative figure has a meaning): a field holding anything but a finite number of a sensible
// size refuses the record. (Payslips check theirs in payroll_rules.cpp.)
struct MoneyField {
  const char* collection;
  const char* holder;  // nullptr: the record itself; else a field holding a list of objects
                       // or one object
  const char* field;
  bool signed_amount;
};

const std::vector<MoneyField> kMoneyFields = {
    {"purchases", nullptr, "total", false},
    {"purchases", "items", "price", false},
    {"purchases", "items", "subtotal", false},
    {"receivables", nullptr, "amount", false},
    {"meters", nullptr, "price", false},
    {"meters", nullptr, "openingBalance", true},
    {"meters", nullptr, "opening_balance", true},
    {"meter-readings", nullptr, "price", false},
    {"electric-bills", nullptr, "price", false},
    {"electric-bills", nullptr, "amount", false},
    {"electric-bills", nullptr, "deducted", false},
    {"electric-bills", nullptr, "dueAmount", false},
    {"electric-bills", nullptr, "due_amount", false},
    {"balance-entries", nullptr, "amount", true},
    {"balance-entries", nullptr, "after", true},
};

std::optional<std::string> money_fields_problem(const std::string& collection, const Json& record) {
  auto check = [](const Json& holder, const MoneyField& money) -> std::optional<std::string> {
    if (!holder.is_object()) return std::nullopt;
    auto it = holder.find(money.field);
    if (it == holder.end()) return std::nullopt;
    if (auto problem = money_problem(*it, money.signed_amount)) {
      return std::string(money.field) + ": " + *problem;
    }
    return std::nullopt;
  };
  for (const auto& money : kMoneyFields) {
    if (collection != money.collection) continue;
    if (!money.holder) {
      if (auto problem = check(record, money)) return problem;
      continue;
    }
    auto holder = record.find(money.holder);
    if (holder == record.end()) continue;
    if (holder->is_array()) {
      for (const auto& item : *holder) {
        if (auto problem = check(item, money)) return problem;
      }
    } else if (auto problem = check(*holder, money)) {
      return problem;
    }
  }
  return std::nullopt;
}

// Adjusts a record before it is stored; an error text refuses it.
std::optional<std::string> prepare(const std::string& collection, Json& record, bool creating) {
  if (auto problem = money_fields_problem(collection, record)) return problem;
  if (collection == "approvals") {
    prepare_approval(record);
  } else if (collection == "app-config") {
    if (creating || record.contains("type")) {
      if (!kConfigTypes.count(text_field(record, "type"))) return "配置类型不正确";
    }
    if (creating || record.contains("name")) {
      std::string name = trim(text_field(record, "name"));
      if (name.empty()) return "名称不能为空";
      record["name"] = name;
    }
  } else if (collection == "accounts") {
    if (creating || record.contains("name")) {
      if (trim(text_field(record, "name")).empty()) return "请填写账户名称";
    }
    if (creating) return money_account_problem(record);
  }
  return std::nullopt;
}

// Why a stored record may not be deleted (other records still refer to it), or nothing.
std::optional<ApiReply> delete_guard(sqlite3* db, const std::string& collection,
                                     const Json& record) {
  std::string id = text_field(record, "id");
  if (collection == "employees") {
    auto cells = static_cast<size_t>(schedule_cells_of(db, id));
    size_t slips = count_where(db, "payslips", {"employeeId", "employee_id"}, id);
    if (cells + slips > 0) {
      return refusal("该员工还有 " + std::to_string(cells) + " 条排班和 " + std::to_string(slips) +
                     " 张工资单，不能删除；请改为「离职」保留历史");
    }
  } else if (collection == "suppliers") {
    // Orders that are not cancelled keep their supplier (the purchasing screen's rule).
    size_t used = 0;
    for (const auto& order : records::list(db, "purchases")) {
      if (field_text(order, {"supplierId", "supplier_id"}) == id && !purchase_cancelled(order)) {
        ++used;
      }
    }
    if (used > 0) {
      return refusal("该供应商还有 " + std::to_string(used) + " 张进货单，不能删除",
                     {{"used", used}});
    }
  } else if (collection == "meters") {
    size_t readings = count_where(db, "meter-readings", {"meterId", "meter_id"}, id);
    size_t bills = count_where(db, "electric-bills", {"meterId", "meter_id"}, id);
    size_t entries = count_where(db, kBalanceEntries, {"meterId", "meter_id"}, id);
    if (readings + bills > 0) {
      return refusal("该电表下有 " + std::to_string(readings) + " 期抄表记录和 " +
                     std::to_string(bills) + " 张电费单，不能删除；如不再使用请改为停用");
    }
    if (entries > 0) {
      return refusal("该电表有 " + std::to_string(entries) +
                     " 条余额流水（充值/抵扣记录），不能删除；如不再使用请改为停用");
    }
  } else if (collection == "accounts") {
    if (auto problem = money_account_delete_problem(id)) return refusal(*problem);
    size_t used = count_where(db, "finance", {"account"}, id);
    if (used > 0) {
      return refusal("该账户下还有 " + std::to_string(used) +
                     " 笔账目，不能删除；如不再使用请停用");
    }
  } else if (collection == "app-config") {
    std::string type = text_field(record, "type");
    std::string name = text_field(record, "name");
    std::string code = text_field(record, "code");
    size_t used = 0;
    if (type == "store") {
      std::string store = code.empty() ? id : code;
      used = count_where(db, "users", {"store"}, store) +
             count_where(db, "employees", {"store"}, store) +
             count_where(db, "accounts", {"store"}, store);
    } else if (type == "post") {
      used = count_where(db, "employees", {"post"}, name);
    } else if (type == "dept") {
      used = count_where(db, "employees", {"dept", "department"}, name);
    } else if (type == "shift" && !code.empty()) {
      used = count_where(db, kScheduleCells, {"shift"}, code);
    } else if (type == "income_item" || type == "expense_item") {
      used = count_where(db, "finance", {"item"}, name);
    } else if (type == "expense_category") {
      used = count_where(db, "app-config", {"parentId", "parent_id"}, id);
    }
    if (used > 0) return refusal("「" + name + "」仍被业务记录使用，不能删除；如不再使用请停用");
  }
  return std::nullopt;
}

// Presents stored records the way callers read them.
Json present(const std::string& collection, std::vector<Json> list) {
  if (collection == "accounts") {
    for (auto& account : list) {
      if (account.contains("sortOrder")) account["sort_order"] = account["sortOrder"];
    }
  } else if (collection == "finance") {
    std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
      return utf8_prefix(text_field(a, "date"), 10) < utf8_prefix(text_field(b, "date"), 10);
    });
  }
  Json out = Json::array();
  for (auto& record : list) out.push_back(std::move(record));
  return out;
}

Json list_of(const Json& body, const char* key) {
  if (!body.is_object()) return Json::array();
  auto it = body.find(key);
  return (it != body.end() && it->is_array()) ? *it : Json::array();
}

const CollectionRules* rules_of(const std::string& collection) {
  const Family* family = family_of(collection);
  return family ? family->rules : nullptr;
}

// What is wrong with a whole record about to be created or replaced (after `prepare` adjusted
// it), or nothing.
std::optional<std::string> whole_record_problem(const std::string& collection, Json& record) {
  if (auto error = prepare(collection, record, true)) return error;
  if (const CollectionRules* rules = rules_of(collection)) return rules->problem(record, true);
  return std::nullopt;
}

// The stored record with a change merged in, field by field (`null` clears a field).
Json merged(const std::string& collection, Json record, const Json& change) {
  for (auto& [key, value] : change.items()) {
    if (key == "extra" && value.is_object() && record["extra"].is_object()) {
      for (auto& [k, v] : value.items()) record["extra"][k] = v;
    } else if (key == "sortOrder" && collection == "accounts") {
      record["sortOrder"] = value;
      record.erase("sort_order");
    } else {
      record[key] = value;
    }
  }
  return record;
}

struct Verdict {
  bool unchanged = false;              // the write changes nothing: done, no right needed
  std::optional<std::string> refusal;  // why it may not be made
};

// A family's rules on one write that replaces or deletes `stored` (nothing when there is no
// such record) and leaves `next` (nullptr for a deletion); `problem` is what is wrong with
// `next`, if anything. A write that changes nothing needs no right. A family that judges
// changes itself may complete `next` (with who acted); it is stored as completed. What the
// family checks against the other stored records is asked last.
Verdict judge(sqlite3* db, const Service::Call& call, const CollectionRules* rules,
              const std::optional<Json>& stored, Json* next,
              std::optional<std::string> problem = std::nullopt) {
  if (next ? (stored && *stored == *next) : !stored) return {true, std::nullopt};
  if (rules && rules->judge_change) {
    if (auto refused = rules->judge_change(call, stored, next)) return {false, std::move(refused)};
    if (next && stored && *stored == *next) return {true, std::nullopt};
  } else if (rules && !rules->may_write(call)) {
    return {false, std::string(rules->no_right)};
  }
  if (!problem && next && rules && rules->stored_problem)
    problem = rules->stored_problem(db, *next);
  return {false, std::move(problem)};
}

// Whether the caller may read the family at all.
bool may_read(const Service::Call& call, const Family& family) {
  return !family.rules || !family.rules->may_read || family.rules->may_read(call);
}

// Fields of the family the caller may not read, left out.
bool hides_fields(const Service::Call& call, const Family& family) {
  return family.rules && !family.rules->private_fields.empty() &&
         !family.rules->may_read_private(call);
}

// Whether the family's records may hold something the caller may not read.
bool hides_anything(const Service::Call& call, const Family& family) {
  return hides_fields(call, family) || (family.rules && family.rules->redact);
}

// One record as the caller may read it.
void hide_fields(const Service::Call& call, const Family& family, Json& record) {
  if (hides_fields(call, family)) {
    for (const auto& field : family.rules->private_fields) record.erase(field);
  }
  if (family.rules && family.rules->redact) family.rules->redact(call, record);
}

// A stored text as the caller may read it (parsed only when it may hold something hidden).
std::string without_hidden(const Service::Call& call, const Family& family, std::string text) {
  bool parse =
      family.rules->redact &&
      (!family.rules->redact_marker || text.find(family.rules->redact_marker) != std::string::npos);
  if (!parse && hides_fields(call, family)) {
    for (const auto& field : family.rules->private_fields) {
      if (text.find("\"" + field + "\"") != std::string::npos) parse = true;
    }
  }
  if (!parse) return text;
  Json record = Json::parse(text, nullptr, false);
  if (record.is_discarded()) return text;
  hide_fields(call, family, record);
  return record.dump();
}

struct SyncCount {
  int upserted = 0;
  int deleted = 0;
  int merged = 0;
  bool merging = false;  // the push carried field changes (`updated`)
  Json refused = Json::array();
  Json blocked = Json::array();
  Json skipped = Json::array();
};

// Stores one record of a push; a record above the size cap is not stored (false), so that it is
// refused alone and the rest of the push goes through.
bool put_fits(sqlite3* db, const std::string& collection, const std::string& id,
              const Json& record) {
  try {
    records::put(db, collection, id, record);
    return true;
  } catch (const RecordTooLarge&) {
    return false;
  }
}

// Stores every record with an id (replacing earlier versions) that the caller may write and
// that passes the family's checks; the others' ids (as sent) come back in `refused`. Answers
// how many of the list were stored.
int upsert_all(sqlite3* db, const Service::Call& call, const std::string& collection,
               const Json& list, SyncCount& count, const std::set<std::string>& skip = {}) {
  const int before = count.upserted;
  const CollectionRules* rules = rules_of(collection);
  for (auto record : list) {
    auto id = record.is_object() ? record_id(record.value("id", Json())) : std::nullopt;
    if (!id) {
      count.refused.push_back(record.is_object() ? record.value("id", Json()) : Json());
      continue;
    }
    if (skip.count(*id)) continue;
    record["id"] = *id;
    auto problem = whole_record_problem(collection, record);
    Verdict verdict = judge(db, call, rules, records::get(db, collection, *id), &record, problem);
    if (verdict.refusal || (!verdict.unchanged && !put_fits(db, collection, *id, record))) {
      count.refused.push_back(*id);
      continue;
    }
    ++count.upserted;
  }
  return count.upserted - before;
}

// Merges field changes (id → changed fields, `null` clearing a field) into the stored records
// as PUT does; ids not stored are skipped (`skipped`), changes the caller may not make or that
// fail the family's checks come back in `refused`.
void merge_all(sqlite3* db, const Service::Call& call, const std::string& collection,
               const Json& changes, SyncCount& count) {
  if (!changes.is_object()) return;
  count.merging = true;
  const CollectionRules* rules = rules_of(collection);
  for (const auto& [id, change] : changes.items()) {
    auto stored = records::get(db, collection, id);
    if (!stored) {
      count.skipped.push_back(id);
      continue;
    }
    if (!change.is_object()) {
      count.refused.push_back(id);
      continue;
    }
    Json fields = change;
    fields.erase("id");
    fields.erase("operatorId");
    Json record = merged(collection, *stored, fields);
    std::optional<std::string> problem = rules ? rules->problem(fields, false) : std::nullopt;
    if (!problem) problem = prepare(collection, record, false);
    Verdict verdict = judge(db, call, rules, stored, &record, problem);
    if (verdict.refusal || (!verdict.unchanged && !put_fits(db, collection, id, record))) {
      count.refused.push_back(id);
      continue;
    }
    ++count.merged;
  }
}

// Deletes the listed ids; those the caller may not delete, or that other records still refer
// to, come back in `blocked`.
void delete_all(sqlite3* db, const Service::Call& call, const std::string& collection,
                const Json& ids, SyncCount& count) {
  const CollectionRules* rules = rules_of(collection);
  for (const auto& value : ids) {
    auto id = record_id(value);
    if (!id) continue;
    auto existing = records::get(db, collection, *id);
    if (!existing) continue;
    if (judge(db, call, rules, existing, nullptr).refusal ||
        delete_guard(db, collection, *existing)) {
      count.blocked.push_back(*id);
      continue;
    }
    records::remove(db, collection, *id);
    ++count.deleted;
  }
}

ApiReply sync_reply(const SyncCount& count) {
  // An id refused both as a record and as a change is listed once.
  Json refused = Json::array();
  std::set<std::string> seen;
  for (const auto& id : count.refused) {
    if (!id.is_string() || seen.insert(id.get<std::string>()).second) refused.push_back(id);
  }
  Json reply = {{"upserted", count.upserted},
                {"deleted", count.deleted},
                {"refused", refused},
                {"blocked", count.blocked}};
  if (count.merging) {
    reply["merged"] = count.merged;
    reply["skipped"] = count.skipped;
  }
  return ok_reply(reply);
}

std::set<std::string> id_set(const Json& list) {
  std::set<std::string> out;
  for (const auto& value : list) {
    if (auto id = record_id(value)) out.insert(*id);
  }
  return out;
}

// A refusal that undoes the whole transaction it is thrown in.
struct Refused {
  std::string error;
};

// Creates or replaces one record as POST /{family} does, inside a transaction; a refusal is
// thrown (the transaction writes nothing).
void put_or_refuse(sqlite3* db, const Service::Call& call, const std::string& collection,
                   Json record) {
  auto id = record.is_object() ? record_id(record.value("id", Json())) : std::nullopt;
  if (!id) throw Refused{"记录缺少 id"};
  record["id"] = *id;
  record.erase("operatorId");
  auto problem = whole_record_problem(collection, record);
  Verdict verdict =
      judge(db, call, rules_of(collection), records::get(db, collection, *id), &record, problem);
  if (verdict.refusal) throw Refused{*verdict.refusal};
  if (!verdict.unchanged) records::put(db, collection, *id, record);
}

// Stores the balance entries of a push group by group (a revocation as a whole) into `count`:
// the ids of the groups refused go to `refused`. Answers the number of entries stored.
int store_entry_groups(sqlite3* db, const Service::Call& call, const Json& entries,
                       SyncCount& count) {
  int stored = 0;
  for (const auto& group : balance_entry_groups(entries)) {
    if (store_balance_entries(db, call, group)) {
      for (const auto& entry : group) {
        count.refused.push_back(entry.is_object() ? entry.value("id", Json()) : Json());
      }
    } else {
      stored += static_cast<int>(group.size());
    }
  }
  count.upserted += stored;
  return stored;
}

// A seed imported whole or not at all: nothing when records of `collections` are stored already,
// nor when `import` leaves an id in `refused` (a seed the caller may not write whole, as at a
// cashier's start-up, stays on offer for someone who may). `import` answers what the reply
// counts; `kind` names the data in the reasons ("进货", "电费").
ApiReply import_whole_seed(Database& database, std::initializer_list<const char*> collections,
                           const std::string& kind,
                           const std::function<Json(sqlite3*, SyncCount&)>& import) {
  ApiReply reply;
  SyncCount count;
  try {
    database.transaction([&](sqlite3* db) {
      std::int64_t stored = 0;
      for (const char* collection : collections) stored += records::count(db, collection);
      if (stored > 0) {
        reply = ok_reply({{"skipped", true}, {"reason", kind + "数据已存在，未导入种子"}});
        return;
      }
      Json counted = import(db, count);
      if (!count.refused.empty()) throw Refused{};
      reply = ok_reply(counted);
    });
  } catch (const Refused&) {
    reply =
        ok_reply({{"skipped", true},
                  {"reason", "当前账号不能写入种子中的 " + std::to_string(count.refused.size()) +
                                 " 条" + kind + "记录（权限或内容不符），未导入种子"},
                  {"refused", count.refused}});
  }
  return reply;
}

}  // namespace

std::optional<ApiReply> Service::route_collections(Call& call) {
  const auto& seg = call.request.segments;
  const std::string& method = call.request.method;
  const Json& body = call.body;

  // ---- generic collections ----
  if (const Family* family = family_of(seg[0])) {
    const std::string collection = family->path;
    bool writing = method != "GET";
    if (writing && family->write_perm && !call.can(family->write_perm)) {
      return refusal(collection == "app-config" ? "没有门店配置的权限" : "没有记账 / 改账的权限");
    }
    if (seg.size() == 1 && method == "GET") {
      // A list the caller may not read is empty (the stores load for everyone in the background).
      if (!may_read(call, *family)) return ApiReply{200, Json::array()};
      if (collection == "accounts" || collection == "finance") {
        std::vector<Json> list;
        db_.read([&](sqlite3* db) { list = records::list(db, collection); });
        return ApiReply{200, present(collection, std::move(list))};
      }
      // Stored texts are valid JSON already: joined without parsing, outside the lock.
      std::vector<std::string> texts;
      db_.read([&](sqlite3* db) { texts = records::list_texts(db, collection); });
      if (hides_anything(call, *family)) {
        for (auto& text : texts) text = without_hidden(call, *family, std::move(text));
      }
      ApiReply reply;
      reply.raw = "[";
      for (size_t i = 0; i < texts.size(); ++i) {
        if (i) reply.raw += ',';
        reply.raw += texts[i];
      }
      reply.raw += ']';
      return reply;
    }
    if (seg.size() == 1 && method == "POST") {
      Json record = body;
      auto id = record_id(record.value("id", Json()));
      std::string new_id = id ? *id : new_record_id(family->id_prefix);
      record["id"] = new_id;
      record.erase("operatorId");
      if (collection == "app-config" && !record.contains("createdAt"))
        record["createdAt"] = now_iso();
      auto problem = whole_record_problem(collection, record);
      ApiReply reply = ok_reply({{"id", new_id}});
      db_.transaction([&](sqlite3* db) {
        Verdict verdict =
            judge(db, call, family->rules, records::get(db, collection, new_id), &record, problem);
        if (verdict.refusal) {
          reply = refusal(*verdict.refusal);
        } else if (!verdict.unchanged) {
          records::put(db, collection, new_id, record);
        }
      });
      return reply;
    }
    if (seg.size() == 2 && method == "GET") {
      if (!may_read(call, *family)) return refusal(family->rules->no_read);
      std::optional<Json> record;
      db_.read([&](sqlite3* db) { record = records::get(db, collection, seg[1]); });
      if (!record) return error_reply(404, "记录不存在");
      hide_fields(call, *family, *record);
      return ApiReply{200, *record};
    }
    bool toggle = seg.size() == 3 && seg[2] == "toggle" && method == "POST" && family->toggle;
    if ((seg.size() == 2 && method == "PUT") || toggle) {
      Json patch = body;
      patch.erase("id");
      patch.erase("operatorId");
      if (toggle) {
        if (!body.contains("enabled") || !body["enabled"].is_boolean()) {
          return refusal("缺少 enabled（true 或 false）");
        }
        patch = Json{{"enabled", body["enabled"]}};
      }
      if (collection == "accounts") {
        if (auto problem = money_account_problem(patch)) return refusal(*problem);
      }
      ApiReply reply = ok_reply({{"id", seg[1]}});
      db_.transaction([&](sqlite3* db) {
        auto stored = records::get(db, collection, seg[1]);
        if (!stored) {
          reply = refusal("记录不存在");
          return;
        }
        Json record = merged(collection, *stored, patch);
        std::optional<std::string> problem;
        if (family->rules) problem = family->rules->problem(patch, false);
        if (!problem) problem = prepare(collection, record, false);
        Verdict verdict = judge(db, call, family->rules, stored, &record, problem);
        if (verdict.refusal) {
          reply = refusal(*verdict.refusal);
        } else if (!verdict.unchanged) {
          records::put(db, collection, seg[1], record);
        }
      });
      return reply;
    }
    if (seg.size() == 3 && collection == "payslips" && seg[1] == "month" && method == "DELETE") {
      // Paid payslips are history: clearing a month removes only the unpaid ones, and only for
      // callers who may delete each of them (all or nothing).
      int removed = 0;
      std::optional<std::string> refused;
      db_.transaction([&](sqlite3* db) {
        std::vector<std::string> ids;
        for (const auto& slip : records::list(db, collection)) {
          if (text_field(slip, "month") != seg[2] || slip_state(slip) == SlipState::Paid) continue;
          refused = judge(db, call, family->rules, slip, nullptr).refusal;
          if (refused) return;
          ids.push_back(text_field(slip, "id"));
        }
        for (const auto& id : ids) {
          if (records::remove(db, collection, id)) ++removed;
        }
      });
      if (refused) return refusal(*refused);
      return ok_reply({{"deleted", removed}});
    }
    if (seg.size() == 2 && method == "DELETE") {
      ApiReply reply = ok_reply({{"id", seg[1]}});
      db_.transaction([&](sqlite3* db) {
        auto record = records::get(db, collection, seg[1]);
        if (!record) return;
        if (auto refused = judge(db, call, family->rules, record, nullptr).refusal) {
          reply = refusal(*refused);
          return;
        }
        if (auto refused = delete_guard(db, collection, *record)) {
          reply = *refused;
          return;
        }
        records::remove(db, collection, seg[1]);
      });
      return reply;
    }
    return error_reply(405, "不支持的请求方法");
  }

  // ---- electricity balances ----
  if (seg.size() == 1 && seg[0] == "electric-balance") {
    if (method == "GET") {
      std::vector<Json> entries;
      Json logs = Json::array(), balances;
      db_.read([&](sqlite3* db) {
        entries = records::list(db, kBalanceEntries);
        balances = electric_balances(db, entries);
      });
      for (auto& entry : entries) logs.push_back(std::move(entry));
      return ok_reply({{"logs", logs}, {"balances", balances}});
    }
    if (method == "POST") {
      // The entries and the bills they change, as one; the balance is the service's own sum (a
      // sent `balance` is only checked as input).
      std::string meter = text_field(body, "meterId");
      if (meter.empty()) return refusal("缺少 meterId");
      if (auto balance = body.find("balance"); balance != body.end()) {
        if (auto problem = money_problem(*balance, true)) return refusal("余额" + *problem);
      }
      if (!may_move_balance(call)) return refusal(kNoReadingRight);
      ApiReply reply;
      try {
        db_.transaction([&](sqlite3* db) {
          if (!records::get(db, "meters", meter)) throw Refused{"电表不存在"};
          if (auto refused = store_balance_entries(db, call, list_of(body, "entries"))) {
            throw Refused{*refused};
          }
          for (const auto& bill : list_of(body, "bills")) {
            put_or_refuse(db, call, "electric-bills", bill);
          }
          reply = ok_reply({{"balance", meter_balance(db, meter)}});
        });
      } catch (const Refused& refused) {
        return refusal(refused.error);
      }
      return reply;
    }
    return error_reply(405, "不支持的请求方法");
  }

  if (seg.size() == 1 && seg[0] == "snapshot" && method == "GET") {
    Json data = Json::object();
    db_.read([&](sqlite3* db) {
      for (const auto& family : kFamilies) {
        if (!may_read(call, family)) {
          data[family.path] = Json::array();
          continue;
        }
        std::vector<Json> list = records::list(db, family.path);
        if (hides_anything(call, family)) {
          for (auto& record : list) hide_fields(call, family, record);
        }
        data[family.path] = present(family.path, std::move(list));
      }
      data[kScheduleCells] = present(kScheduleCells, records::list(db, kScheduleCells));
      data["roles"] = present("roles", records::list(db, "roles"));
    });
    if (!call.can("finance:view")) data["finance"] = Json::array();
    return ok_reply({{"at", now_iso()}, {"data", data}});
  }

  // ---- synchronisation ----
  if (seg.size() == 2 && seg[0] == "sync") {
    const std::string& what = seg[1];
    if (what == "pull" && method == "GET") {
      Json data = Json::object();
      db_.read([&](sqlite3* db) { data = shared_settings::pull(db); });
      return ok_reply({{"data", data}});
    }
    if (method != "POST") return error_reply(405, "不支持的请求方法");
    if (what == "push") {
      Json data = body.value("data", Json::object());
      if (!data.is_object()) return error_reply(400, "data 必须是对象");
      Json answer;
      db_.transaction([&](sqlite3* db) {
        answer = shared_settings::push(db, data, call.can("system:config"));
      });
      // Always ok: every page pushes before its queues, and a refusal would stop them.
      return ok_reply(answer);
    }
    SyncCount count;
    auto run = [&](const std::function<void(sqlite3*)>& work) {
      db_.transaction(work);
      return sync_reply(count);
    };
    if (what == "purchase") {
      return run([&](sqlite3* db) {
        upsert_all(db, call, "suppliers", list_of(body, "suppliers"), count);
        upsert_all(db, call, "purchases", list_of(body, "purchases"), count);
        delete_all(db, call, "purchases", list_of(body, "deletedPurchases"), count);
        delete_all(db, call, "suppliers", list_of(body, "deletedSuppliers"), count);
      });
    }
    if (what == "electric") {
      // Meters, readings, bills, the balance entries, then the deletions (bills before their
      // readings, both before their meters); each judged alone, a revocation as a whole.
      int meters = 0, readings = 0, bills = 0, entries = 0;
      ApiReply reply = run([&](sqlite3* db) {
        meters = upsert_all(db, call, "meters", list_of(body, "meters"), count);
        readings = upsert_all(db, call, "meter-readings", list_of(body, "readings"), count);
        bills = upsert_all(db, call, "electric-bills", list_of(body, "bills"), count);
        entries = store_entry_groups(db, call, list_of(body, "entries"), count);
        delete_all(db, call, "electric-bills", list_of(body, "deletedBills"), count);
        delete_all(db, call, "meter-readings", list_of(body, "deletedReadings"), count);
        delete_all(db, call, "meters", list_of(body, "deletedMeters"), count);
      });
      reply.body["meters"] = meters;
      reply.body["readings"] = readings;
      reply.body["bills"] = bills;
      reply.body["entries"] = entries;
      return reply;
    }
    struct Simple {
      const char* resource;
      const char* collection;
      const char* key;
    };
    for (const Simple& simple :
         {Simple{"employees", "employees", "employees"}, Simple{"payslips", "payslips", "payslips"},
          Simple{"approvals", "approvals", "approvals"},
          Simple{"receivables", "receivables", "receivables"}}) {
      if (what == simple.resource) {
        return run([&](sqlite3* db) {
          upsert_all(db, call, simple.collection, list_of(body, simple.key), count);
          if (simple.collection == std::string("employees")) {
            merge_all(db, call, simple.collection, body.value("updated", Json()), count);
          }
          delete_all(db, call, simple.collection, list_of(body, "deleted"), count);
        });
      }
    }
    return std::nullopt;
  }

  // ---- default data ----
  if (seg.size() == 2 && seg[0] == "seed" && method == "POST") {
    const std::string& what = seg[1];
    ApiReply reply;
    if (what == "config") {
      db_.transaction([&](sqlite3* db) {
        if (records::count(db, "app-config") > 0) {
          reply = ok_reply({{"skipped", true}, {"reason", "配置表已有数据，未导入默认配置"}});
          return;
        }
        Json items = default_config(now_iso());
        for (const auto& item : items) {
          records::put(db, "app-config", item["id"].get<std::string>(), item);
        }
        reply = ok_reply({{"count", items.size()}});
      });
      return reply;
    }
    if (what == "purchase") {
      return import_whole_seed(
          db_, {"purchases", "suppliers"}, "进货", [&](sqlite3* db, SyncCount& count) {
            int suppliers = upsert_all(db, call, "suppliers", list_of(body, "suppliers"), count,
                                       id_set(list_of(body, "deletedSuppliers")));
            int purchases = upsert_all(db, call, "purchases", list_of(body, "purchases"), count,
                                       id_set(list_of(body, "deletedPurchases")));
            return Json{{"purchases", purchases}, {"suppliers", suppliers}};
          });
    }
    if (what == "electric") {
      // The balances sent are not taken: a meter's balance is its opening balance plus its
      // entries.
      return import_whole_seed(
          db_, {"meters", "meter-readings", "electric-bills"}, "电费",
          [&](sqlite3* db, SyncCount& count) {
            int meters = upsert_all(db, call, "meters", list_of(body, "meters"), count,
                                    id_set(list_of(body, "deletedMeters")));
            int readings = upsert_all(db, call, "meter-readings", list_of(body, "readings"), count,
                                      id_set(list_of(body, "deletedReadings")));
            int bills = upsert_all(db, call, "electric-bills", list_of(body, "bills"), count,
                                   id_set(list_of(body, "deletedBills")));
            int entries = store_entry_groups(db, call, list_of(body, "balanceEntries"), count);
            return Json{
                {"meters", meters}, {"readings", readings}, {"bills", bills}, {"entries", entries}};
          });
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace norvale
