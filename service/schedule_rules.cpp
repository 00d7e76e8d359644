// The shift schedule's resources:
//   GET    /schedules                          every cell, by date
//   POST   /schedules {employeeId, date, shift} sets one cell
//   DELETE /schedules/{employeeId}/{date}      clears one cell
//   POST   /sync/schedules {items, deleted}    sets and clears many
//   POST   /seed/schedule {items, deleted}     imports a first schedule into an empty table
// Writes need staff:schedule; a cell written as it is stored, or the clearing of a cell that
// is not there, changes nothing and needs no right.
#include "service/schedule_rules.h"

#include <set>
#include <variant>

#include "service/input_rules.h"
#include "service/money_dates.h"
#include "service/permissions.h"
#include "service/records.h"
#include "service/service.h"

namespace norvale {

namespace {

// Every write on the schedule needs this one right: direct sets and clears, sync and seed.
constexpr const char* kRight = "staff:schedule";
constexpr const char* kNoRight = "没有编辑排班的权限";
constexpr const char* kIncomplete = "排班需要 employeeId、date 和 shift";

// A cell's key: also the local "cleared" notation of the web UI.
std::string cell_key(const std::string& employee, const std::string& date) {
  // The date comes first so that keys sort by date and then by employee. The GET list relies on
  // this order, and so does the month range in schedule_cells_in. Employee e7 on day D is keyed
  // "D|e7".
  return date + "|" + employee;
}

std::string employee_of(const Json& value) {
  std::string id = text_field(value, "employeeId");
  // The camel-case id wins; the snake-case one is read only when the camel-case one is empty.
  return id.empty() ? text_field(value, "employee_id") : id;
}

// The key a client's cell names (for `refused`), or null when it names none.
Json key_of(const Json& value) {
  // This null becomes the entry in `refused` for an item too broken to name a cell, which keeps
  // `refused` the same length as the failures.
  if (!value.is_object()) return Json();
  std::string employee = employee_of(value);
  // Only the first ten characters count, so a date text with a time after it keys as its day
  // alone.
  std::string date = utf8_prefix(text_field(value, "date"), 10);
  if (employee.empty() || date.empty()) return Json();
  return cell_key(employee, date);
}

// A cell as stored, from a client's: a real date (its first ten characters), a non-blank
// employee id and a shift code; otherwise the reason.
std::variant<Json, std::string> cell_from(const Json& value) {
  if (!value.is_object()) return std::string(kIncomplete);
  std::string employee = employee_of(value);
  std::string date = utf8_prefix(text_field(value, "date"), 10);
  std::string shift = text_field(value, "shift");
  // Only the employee id is trimmed for this blank check; the stored id keeps its spaces as sent.
  if (trim(employee).empty() || date.empty() || shift.empty()) return std::string(kIncomplete);
  if (!is_calendar_date(date)) return std::string("日期格式不正确");
  // The stored cell keeps only these three fields. A client's extra fields are dropped, so the
  // equality checks later compare just these.
  return Json{{"employeeId", employee}, {"date", date}, {"shift", shift}};
}

std::string key_of_cell(const Json& cell) {
  // This expects a cell made by cell_from, where both fields are strings; anything else would make
  // get<std::string> throw.
  return cell_key(cell["employeeId"].get<std::string>(), cell["date"].get<std::string>());
}

Json list_of(const Json& body, const char* key) {
  auto it = body.find(key);
  // A missing key or a non-array value reads as an empty list, so the loops below just do nothing.
  return (it != body.end() && it->is_array()) ? *it : Json::array();
}

Json extra_of(const Json& item) {
  Json extra = item.value("extra", Json::object());
  // The extra field may come as JSON text; it is parsed, and a result that is not an object reads
  // as empty.
  if (extra.is_string()) extra = parse_json_text(extra.get<std::string>());
  return extra.is_object() ? extra : Json::object();
}

}  // namespace

std::int64_t schedule_cells_of(sqlite3* db, const std::string& employee_id) {
  Statement st(db,
               "SELECT COUNT(*) FROM records WHERE collection = ?1 "
               "AND json_extract(body, '$.employeeId') = ?2");
  st.bind(1, std::string(kScheduleCells)).bind(2, employee_id);
  st.step();
  return st.integer(0);
}

std::vector<Json> schedule_cells_in(sqlite3* db, const std::string& month) {
  // Cell keys begin with the date: the month's cells are one range of the primary key.
  Statement st(db,
               "SELECT body FROM records WHERE collection = ?1 AND id >= ?2 AND id < ?3 "
               "ORDER BY id");
  // ':' is the character after '9' in ASCII. So every key that starts with month + "-" and then a
  // digit lies in [month-, month-:); for month "2000-03", "2000-03-31|e1" falls inside and
  // "2000-04-01|e1" does not.
  st.bind(1, std::string(kScheduleCells)).bind(2, month + "-").bind(3, month + "-:");
  std::vector<Json> cells;
  while (st.step()) {
    Json cell = Json::parse(st.text(0), nullptr, false);
    // Rows that fail to parse, or are not objects, are left out of the month.
    if (cell.is_object()) cells.push_back(std::move(cell));
  }
  return cells;
}

std::map<std::string, ShiftType> shift_types(const std::vector<Json>& config_items) {
  std::map<std::string, ShiftType> types;
  for (const auto& item : config_items) {
    // Only items of type "shift" count. A missing `enabled` means enabled; only a literal false
    // turns a shift off.
    if (text_field(item, "type") != "shift" || item.value("enabled", Json(true)) == Json(false)) {
      continue;
    }
    std::string code = text_field(item, "code");
    if (code.empty()) continue;
    Json hours = extra_of(item).value("hours", Json(0));
    // The name falls back to the code, and hours that are not a number count as 0.
    types[code] = {text_field(item, "name", code), hours.is_number() ? hours.get<double>() : 0};
  }
  // When no shift type is enabled, even if shift items exist, these four defaults apply instead.
  if (types.empty()) {
    types = {{"morning", {"早班", 8}},
             {"middle", {"中班", 8}},
             {"night", {"晚班", 8}},
             {"off", {"休息", 0}}};
  }
  return types;
}

MonthFigures month_figures(const std::map<std::string, ShiftType>& types,
                           const std::vector<std::string>& shift_codes) {
  MonthFigures figures;
  for (const auto& code : shift_codes) {
    auto type = types.find(code);
    // The code "rest", and any known type with 0 hours, make a rest day. An unknown code counts as
    // a work day that adds no hours. With the defaults, codes {morning, off, xyz} give 2 work
    // days, 1 rest day and 8 hours.
    if (code == "rest" || (type != types.end() && type->second.hours == 0)) {
      ++figures.rest_days;
      continue;
    }
    ++figures.work_days;
    if (type != types.end()) figures.hours += type->second.hours;
  }
  return figures;
}

std::optional<ApiReply> Service::route_schedules(Call& call) {
  const auto& seg = call.request.segments;
  const std::string& method = call.request.method;
  const bool sync = seg.size() == 2 && seg[0] == "sync" && seg[1] == "schedules";
  const bool seed = seg.size() == 2 && seg[0] == "seed" && seg[1] == "schedule";
  // Returning nullopt lets the other routes try this request.
  if (seg[0] != kScheduleCells && !sync && !seed) return std::nullopt;
  // The right is read once. Each write branch checks it only after finding that the write would
  // really change something.
  const bool may = call.can(kRight);

  if (seg.size() == 1 && method == "GET") {
    // By date, then employee: the order of the cell keys, read straight from the primary key
    // (no sort). Stored texts are valid JSON already: joined without parsing, outside the lock.
    std::vector<std::string> texts;
    db_.read([&](sqlite3* db) {
      Statement st(db, "SELECT body FROM records WHERE collection = ?1 ORDER BY id");
      st.bind(1, std::string(kScheduleCells));
      while (st.step()) texts.push_back(st.text(0));
    });
    // Two brackets plus each text and one comma slot per text. Texts of 10 and 12 bytes reserve
    // 26, and the reply takes 25.
    size_t size = 2;
    for (const auto& text : texts) size += text.size() + 1;
    ApiReply reply;
    reply.raw.reserve(size);
    reply.raw.push_back('[');
    for (size_t i = 0; i < texts.size(); ++i) {
      if (i) reply.raw.push_back(',');
      reply.raw.append(texts[i]);
    }
    reply.raw.push_back(']');
    return reply;
  }

  if (seg.size() == 1 && method == "POST" && !sync && !seed) {
    auto parsed = cell_from(call.body);
    // Without the right, even a malformed cell answers the right refusal, so only writers see why
    // a cell was rejected.
    if (auto* reason = std::get_if<std::string>(&parsed)) return refusal(may ? *reason : kNoRight);
    const Json& cell = std::get<Json>(parsed);
    ApiReply reply = ok_reply();
    db_.transaction([&](sqlite3* db) {
      const std::string key = key_of_cell(cell);
      auto stored = records::get(db, kScheduleCells, key);
      // A cell identical to the stored one answers ok and writes nothing, even without the right.
      if (stored && *stored == cell) return;
      if (!may) {
        reply = refusal(kNoRight);
        return;
      }
      records::put(db, kScheduleCells, key, cell);
    });
    return reply;
  }

  if (seg.size() == 3 && seg[0] == kScheduleCells && method == "DELETE") {
    ApiReply reply = ok_reply();
    db_.transaction([&](sqlite3* db) {
      // The path's date is cut to ten characters like body dates. Clearing an absent cell answers
      // ok without needing the right.
      const std::string key = cell_key(seg[1], utf8_prefix(seg[2], 10));
      if (!records::get(db, kScheduleCells, key)) return;
      if (!may) {
        reply = refusal(kNoRight);
        return;
      }
      records::remove(db, kScheduleCells, key);
    });
    return reply;
  }

  if (sync && method == "POST") {
    int upserted = 0, deleted = 0;
    // `refused` collects keys (or null) of items not stored, and `blocked` collects keys of clears
    // refused for lack of the right.
    Json refused = Json::array(), blocked = Json::array();
    db_.transaction([&](sqlite3* db) {
      for (const auto& value : list_of(call.body, "items")) {
        auto parsed = cell_from(value);
        if (std::holds_alternative<std::string>(parsed)) {
          refused.push_back(key_of(value));
          continue;
        }
        const Json& cell = std::get<Json>(parsed);
        const std::string key = key_of_cell(cell);
        auto stored = records::get(db, kScheduleCells, key);
        if (!(stored && *stored == cell)) {
          if (!may) {
            refused.push_back(key);
            continue;
          }
          records::put(db, kScheduleCells, key, cell);
        }
        // Cells that were already stored unchanged count as upserted too.
        ++upserted;
      }
      for (const auto& value : list_of(call.body, "deleted")) {
        // Malformed entries, and clears of cells that are not there, are skipped without any
        // report.
        if (!value.is_object()) continue;
        const std::string employee = employee_of(value);
        const std::string date = utf8_prefix(text_field(value, "date"), 10);
        if (employee.empty() || date.empty()) continue;
        const std::string key = cell_key(employee, date);
        if (!records::get(db, kScheduleCells, key)) continue;
        if (!may) {
          blocked.push_back(key);
          continue;
        }
        records::remove(db, kScheduleCells, key);
        ++deleted;
      }
    });
    return ok_reply(
        {{"upserted", upserted}, {"deleted", deleted}, {"refused", refused}, {"blocked", blocked}});
  }

  if (seed && method == "POST") {
    ApiReply reply;
    db_.transaction([&](sqlite3* db) {
      Json items = list_of(call.body, "items");
      // The checks run in this order, so an empty seed or a filled table answers "skipped" even to
      // a caller without the right.
      if (items.empty()) {
        reply = ok_reply({{"skipped", true}, {"reason", "种子排班为空"}});
        return;
      }
      if (records::count(db, kScheduleCells) > 0) {
        reply = ok_reply({{"skipped", true}, {"reason", "排班数据已存在，未导入种子"}});
        return;
      }
      if (!may) {
        reply = refusal(kNoRight);
        return;
      }
      std::set<std::string> cleared;
      // Here `deleted` holds cell keys in "date|employee" form; those cells are left out of the
      // import.
      for (const auto& value : list_of(call.body, "deleted")) {
        if (value.is_string()) cleared.insert(value.get<std::string>());
      }
      int imported = 0;
      for (const auto& value : items) {
        auto parsed = cell_from(value);
        // Items that fail cell_from are skipped silently and are not counted in `schedules`.
        if (std::holds_alternative<std::string>(parsed)) continue;
        const Json& cell = std::get<Json>(parsed);
        const std::string key = key_of_cell(cell);
        if (cleared.count(key)) continue;
        records::put(db, kScheduleCells, key, cell);
        ++imported;
      }
      reply = ok_reply({{"schedules", imported}});
    });
    return reply;
  }

  // Requests that reached this resource with a method or path shape handled by none of the
  // branches above end here.
  return error_reply(405, "不支持的请求方法");
}

}  // namespace norvale
