// The finance ledger: every write (direct or through /sync/finance) is judged record by record
// against the token's user and checked like the web UI's addRecord, and each applied write is
// kept in the operation log.
//
// Who may book what: a holder of finance:edit may write any record. Without it, a user may
// write only what their own module books: electricity bills (expense 固定运营 / 电费) with
// electric:pay, wages (expense 人力成本 / 员工工资) with staff:payroll, approved
// reimbursements (an expense whose note begins "报销 · ") with staff:approve. The stored
// version a write replaces or deletes must pass the same test.
#include "service/finance_rules.h"
#include "service/input_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <variant>
#include <vector>

#include "service/money_dates.h"
#include "service/records.h"
#include "service/service.h"

namespace norvale {

namespace {

constexpr const char* kFinance = "finance";
constexpr const char* kAccounts = "accounts";
constexpr const char* kNoWriteRight = "没有记账 / 改账的权限";
constexpr const char* kNoViewRight = "没有查看财务的权限";

// A finance record's booking date as the ledger sorts it: the first ten characters of `date`.
// The index below keeps the finance records in this order, so listing them needs no sort.
#define NORVALE_FINANCE_DATE                                                    \
  "(CASE json_type(body, '$.date') WHEN 'text' THEN substr(json_extract(body, " \
  "'$.date'), 1, 10) ELSE '' END)"
constexpr const char* kFinanceDateIndex =
    "CREATE INDEX IF NOT EXISTS records_finance_by_date ON records "
    "(collection, " NORVALE_FINANCE_DATE ") WHERE collection = 'finance'";
constexpr const char* kFinanceByDate =
    "SELECT body FROM records WHERE collection = 'finance' ORDER BY " NORVALE_FINANCE_DATE
    ", rowid";
#undef NORVALE_FINANCE_DATE

const std::set<std::string> kAccountKinds = {"银行账户", "对公账户", "微信", "支付宝",
                                             "现金",     "备用金",   "其他"};

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Whether the caller may write this version of a record.
bool may_book(const Service::Call& call, const Json& record) {
  if (call.can("finance:edit")) return true;
  if (text_field(record, "kind") != "expense") return false;
  const std::string category = text_field(record, "category");
  const std::string item = text_field(record, "item");
  if (category == "固定运营" && item == "电费" && call.can("electric:pay")) return true;
  if (category == "人力成本" && item == "员工工资" && call.can("staff:payroll")) return true;
  if (starts_with(text_field(record, "note"), "报销 · ") && call.can("staff:approve")) return true;
  return false;
}

Json parsed_or_null(const std::string& text) {
  Json value = Json::parse(text, nullptr, false);
  return value.is_discarded() ? Json() : value;
}

// A record of a write made ready before the ledger is locked: its JSON text (made once, stored
// and logged as it is) and what is wrong with it whatever is stored.
struct Incoming {
  std::string id;
  Json record;
  std::string text;
  bool may_book = false;                // the caller may write this version
  std::optional<std::string> problem;  // what the web UI's checks refuse, or too large a text
};

Incoming incoming(const Service::Call& call, std::string id, Json record) {
  Incoming in{std::move(id), std::move(record), {}, false, std::nullopt};
  in.may_book = may_book(call, in.record);
  in.problem = finance_record_problem(in.record);
  in.text = in.record.dump();
  // Too large a record is refused alone, like any other bad one.
  if (!in.problem && in.text.size() > kMaxRecordBytes) in.problem = RecordTooLarge().what();
  return in;
}

// The ledger's writes inside one transaction: the statements are prepared once for all the
// records of a push, and the log's time and user are the same for all of them.
class LedgerWriter {
 public:
  LedgerWriter(sqlite3* db, const Service::Call& call)
      : call_(call),
        get_(db, "SELECT body FROM records WHERE collection = 'finance' AND id = ?1"),
        put_(db,
             "INSERT INTO records (collection, id, body) VALUES ('finance', ?1, ?2) "
             "ON CONFLICT (collection, id) DO UPDATE SET body = excluded.body"),
        remove_(db, "DELETE FROM records WHERE collection = 'finance' AND id = ?1"),
        log_(db,
             "INSERT INTO finance_log (time, user_id, user_name, action, record_id, "
             "before_json, after_json) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
        time_(now_local_text()),
        user_id_(text_field(call.user, "id")),
        user_name_(text_field(call.user, "name", text_field(call.user, "username", user_id_))) {}

  // The stored version of a record: its text and the record (nothing when none is stored, or
  // what is stored is not JSON).
  struct Stored {
    std::string text;
    Json record;
  };
  std::optional<Stored> stored(const std::string& id) {
    get_.bind(1, id);
    std::optional<Stored> out;
    if (get_.step()) out = Stored{get_.text(0), Json()};
    get_.reset();
    if (out) {
      out->record = Json::parse(out->text, nullptr, false);
      if (out->record.is_discarded()) out.reset();
    }
    return out;
  }

  // Stores one record for the caller: nothing when it was stored or was already stored as it
  // is, else the refusal text. Unchanged records need no right, so re-sending a queue is
  // always fine, and they are not logged again.
  std::optional<std::string> upsert(const Incoming& in) {
    auto before = stored(in.id);
    if (before && (before->text == in.text || before->record == in.record)) return std::nullopt;
    if (!in.may_book || (before && !may_book(call_, before->record))) return kNoWriteRight;
    if (in.problem) return in.problem;
    put_.bind(1, in.id).bind(2, in.text);
    put_.run();
    put_.reset();
    log(before ? "修改" : "新增", in.id, before ? before->text : kNone, in.text);
    return std::nullopt;
  }

  // Deletes one stored record for the caller: whether it was there (and is gone now), or the
  // refusal text.
  std::variant<bool, std::string> remove(const std::string& id) {
    auto before = stored(id);
    if (!before) return false;
    if (!may_book(call_, before->record)) return std::string(kNoWriteRight);
    remove_.bind(1, id);
    remove_.run();
    remove_.reset();
    log("删除", id, before->text, kNone);
    return true;
  }

 private:
  static constexpr const char* kNone = "null";  // the log's text for no record

  // Logs one write; `before` and `after` are the record's JSON texts ("null" for none).
  void log(const char* action, const std::string& id, const std::string& before,
           const std::string& after) {
    log_.bind(1, time_)
        .bind(2, user_id_)
        .bind(3, user_name_)
        .bind(4, std::string(action))
        .bind(5, id)
        .bind(6, before)
        .bind(7, after);
    log_.run();
    log_.reset();
  }

  const Service::Call& call_;
  Statement get_, put_, remove_, log_;
  const std::string time_, user_id_, user_name_;
};

std::optional<std::string> string_id(const Json& value) {
  if (!value.is_string() || value.get<std::string>().empty()) return std::nullopt;
  return value.get<std::string>();
}

const Json& array_field(const Json& body, const char* key) {
  static const Json kEmpty = Json::array();
  auto it = body.find(key);
  return (it != body.end() && it->is_array()) ? *it : kEmpty;
}

int limit_of(const std::map<std::string, std::string>& query) {
  auto it = query.find("limit");
  if (it == query.end()) return 200;
  int value = 0;
  const std::string& text = it->second;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return 200;
  return std::clamp(value, 1, 1000);
}

}  // namespace

void prepare_finance_store(Database& db) {
  db.transaction([](sqlite3* conn) {
    Statement(conn,
              "CREATE TABLE IF NOT EXISTS finance_log ("
              " id INTEGER PRIMARY KEY AUTOINCREMENT, time TEXT NOT NULL,"
              " user_id TEXT NOT NULL, user_name TEXT NOT NULL, action TEXT NOT NULL,"
              " record_id TEXT NOT NULL, before_json TEXT NOT NULL, after_json TEXT NOT NULL)")
        .run();
    Statement(conn, kFinanceDateIndex).run();
    if (!records::get(conn, kAccounts, kCompanyAccount)) {
      records::put(conn, kAccounts, kCompanyAccount,
                   {{"id", kCompanyAccount},
                    {"name", "公司账户"},
                    {"kind", "对公账户"},
                    {"opening", 0},
                    {"enabled", true},
                    {"sortOrder", 0}});
    }
  });
}

std::optional<std::string> money_account_problem(const Json& fields) {
  if (!fields.is_object()) return std::nullopt;
  if (fields.contains("opening")) {
    const Json& opening = fields["opening"];
    if (!opening.is_number() || !std::isfinite(opening.get<double>()) ||
        std::fabs(opening.get<double>()) > kMaxYuan) {
      return "期初余额格式不正确";
    }
  }
  if (fields.contains("kind")) {
    const Json& kind = fields["kind"];
    if (!kind.is_string() || !kAccountKinds.count(kind.get<std::string>())) {
      return "账户类型不正确";
    }
  }
  return std::nullopt;
}

std::optional<std::string> money_account_delete_problem(const std::string& id) {
  if (id == kCompanyAccount) return "公司账户是默认记账账户，不能删除，可以停用";
  return std::nullopt;
}

std::optional<std::string> finance_record_problem(const Json& record) {
  const Json date = record.value("date", Json());
  if (date.is_null() || (date.is_string() && trim(date.get<std::string>()).empty())) {
    return "缺少日期";
  }
  if (!date.is_string() || !is_calendar_date(utf8_prefix(date.get<std::string>(), 10))) {
    return "日期格式不正确";
  }
  const Json item = record.value("item", Json());
  if (!item.is_string() || trim(item.get<std::string>()).empty()) return "缺少项目名";
  const Json amount = record.value("amount", Json());
  if (!amount.is_number() || !std::isfinite(amount.get<double>()) || amount.get<double>() <= 0) {
    return "金额必须大于 0";
  }
  if (amount.get<double>() > kMaxYuan) return "金额超出范围";
  if (!exact_fen(amount.get<double>())) return "金额最多两位小数";
  const std::string kind = text_field(record, "kind");
  if (kind != "income" && kind != "expense") return "类型不正确";
  return std::nullopt;
}

std::optional<ApiReply> Service::route_finance(Call& call) {
  const auto& seg = call.request.segments;
  const std::string& method = call.request.method;

  if (seg.size() == 1 && seg[0] == "finance-log") {
    if (method != "GET") return error_reply(405, "不支持的请求方法");
    if (!call.can("finance:audit")) return refusal("没有查看操作日志的权限");
    Json entries = Json::array();
    db_.read([&](sqlite3* db) {
      Statement st(db,
                   "SELECT id, time, user_id, user_name, action, record_id, before_json, "
                   "after_json FROM finance_log ORDER BY id DESC LIMIT ?1");
      st.bind(1, static_cast<std::int64_t>(limit_of(call.request.query)));
      while (st.step()) {
        entries.push_back({{"id", st.integer(0)},
                           {"time", st.text(1)},
                           {"userId", st.text(2)},
                           {"userName", st.text(3)},
                           {"action", st.text(4)},
                           {"recordId", st.text(5)},
                           {"before", parsed_or_null(st.text(6))},
                           {"after", parsed_or_null(st.text(7))}});
      }
    });
    return ok_reply({{"entries", entries}});
  }

  if (seg.size() == 2 && seg[0] == "sync" && seg[1] == "finance") {
    if (method != "POST") return error_reply(405, "不支持的请求方法");
    // Every record is made ready (checked, its text made) before the ledger is locked; what
    // depends on the stored versions is decided inside, in the order sent.
    // The records are taken out of the request's body (not used again), not copied.
    Json sent = Json::array();
    if (auto it = call.body.find("records"); it != call.body.end() && it->is_array()) {
      sent = std::move(*it);
    }
    std::vector<std::variant<Incoming, Json>> records;  // ready, or the refused value of no id
    records.reserve(sent.size());
    for (auto& entry : sent) {
      auto id = entry.is_object() ? string_id(entry.value("id", Json())) : std::nullopt;
      if (!id) {
        records.emplace_back(entry.is_object() ? entry.value("id", Json()) : Json());
        continue;
      }
      entry.erase("operatorId");
      records.emplace_back(incoming(call, std::move(*id), std::move(entry)));
    }
    std::vector<std::string> deletions;
    for (const auto& value : array_field(call.body, "deleted")) {
      if (auto id = string_id(value)) deletions.push_back(std::move(*id));
    }
    int upserted = 0, deleted = 0;
    Json refused = Json::array(), blocked = Json::array();
    db_.transaction([&](sqlite3* db) {
      LedgerWriter ledger(db, call);
      for (const auto& entry : records) {
        if (const Json* no_id = std::get_if<Json>(&entry)) {
          refused.push_back(*no_id);
        } else if (const Incoming& in = std::get<Incoming>(entry); ledger.upsert(in)) {
          refused.push_back(in.id);
        } else {
          ++upserted;
        }
      }
      for (const auto& id : deletions) {
        auto outcome = ledger.remove(id);
        if (std::holds_alternative<std::string>(outcome)) {
          blocked.push_back(id);
        } else if (std::get<bool>(outcome)) {
          ++deleted;
        }
      }
    });
    return ok_reply(
        {{"upserted", upserted}, {"deleted", deleted}, {"refused", refused}, {"blocked", blocked}});
  }

  if (seg.empty() || seg[0] != kFinance) return std::nullopt;

  if (method == "GET") {
    if (seg.size() > 2) return error_reply(404, "没有这个资源");
    if (seg.size() == 2) {
      if (!call.can("finance:view")) return refusal(kNoViewRight);
      std::optional<Json> record;
      db_.read([&](sqlite3* db) { record = records::get(db, kFinance, seg[1]); });
      if (!record) return error_reply(404, "记录不存在");
      return ApiReply{200, *record};
    }
    // A list the caller may not read is empty (the stores load for everyone in the background).
    if (!call.can("finance:view")) return ApiReply{200, Json::array()};
    // By date (its first ten characters), then in the order first stored; the stored texts are
    // valid JSON already and are joined as they are read, without parsing or copying each one.
    std::string joined;
    db_.read([&](sqlite3* db) {
      Statement st(db, kFinanceByDate);
      joined.push_back('[');
      while (st.step()) {
        if (joined.size() > 1) joined.push_back(',');
        joined.append(st.view(0));
      }
      joined.push_back(']');
    });
    ApiReply reply;
    reply.raw = std::move(joined);
    return reply;
  }

  if (seg.size() == 1 && method == "POST") {
    Json record = call.body;
    record.erase("operatorId");
    const Json given = record.value("id", Json());
    if (given.is_null()) {
      record["id"] = new_record_id("fr_");
    } else if (!string_id(given)) {
      return refusal("记录 id 不正确");
    }
    const Incoming in = incoming(call, record["id"].get<std::string>(), record);
    std::optional<std::string> problem;
    db_.transaction([&](sqlite3* db) { problem = LedgerWriter(db, call).upsert(in); });
    if (problem) return refusal(*problem);
    return ok_reply({{"id", in.id}});
  }

  if (seg.size() == 2 && method == "PUT") {
    const std::string& id = seg[1];
    Json patch = call.body;
    patch.erase("id");
    patch.erase("operatorId");
    std::optional<std::string> problem;
    db_.transaction([&](sqlite3* db) {
      auto stored = records::get(db, kFinance, id);
      if (!stored) {
        problem = "记录不存在";
        return;
      }
      Json record = *stored;
      for (auto& [key, value] : patch.items()) record[key] = value;
      record["id"] = id;
      problem = LedgerWriter(db, call).upsert(incoming(call, id, std::move(record)));
    });
    if (problem) return refusal(*problem);
    return ok_reply({{"id", id}});
  }

  if (seg.size() == 2 && method == "DELETE") {
    std::optional<std::string> problem;
    db_.transaction([&](sqlite3* db) {
      auto outcome = LedgerWriter(db, call).remove(seg[1]);
      if (auto* refused = std::get_if<std::string>(&outcome)) problem = *refused;
    });
    if (problem) return refusal(*problem);
    return ok_reply({{"id", seg[1]}});
  }

  return error_reply(405, "不支持的请求方法");
}

}  // namespace norvale
