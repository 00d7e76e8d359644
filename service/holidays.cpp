// Holiday data for the income/expense calendar: statutory public holidays (`legal`), make-up
// working days (`workday`) and festivals that are not days off (`festival`), keyed by date.
//
// The built-in tables cover 2025 and 2026. PUT /holidays replaces whole years: every year that
// a date of the body falls in is taken from the body alone (in all three tables), other years
// are kept. Replaced years are stored per year and laid over the built-in tables when read.
#include <map>
#include <variant>

#include "service/money_dates.h"
#include "service/records.h"
#include "service/service.h"

namespace norvale {

namespace {

// Stored collection with one record per replaced year, keyed by the four-digit year, each record
// holding all three tables.
constexpr const char* kYears = "holiday-years";
// A single record with the id "meta", whose updatedAt is the local time of the last PUT; GET
// answers an empty updatedAt while it is absent.
constexpr const char* kMeta = "holiday-meta";
// The three table names, used as keys both of the GET reply and of each stored year.
constexpr const char* kTables[] = {"legal", "workday", "festival"};

struct Span {
  const char* from;
  const char* to;
  const char* name;
};

// Writes the name on every day from `from` to `to`, both included, by stepping next_date until the
// text equals `to`; `to` must therefore be a valid date equal to or later than `from`, and a
// one-day span has equal ends.
void add_spans(Json& table, std::initializer_list<Span> spans) {
  for (const Span& span : spans) {
    for (std::string date = span.from;; date = next_date(date)) {
      table[date] = span.name;
      if (date == span.to) break;
    }
  }
}

// Days are given as MM-DD within one year, so the year is not repeated in each entry.
void add_days(Json& table, const char* year,
              std::initializer_list<std::pair<const char*, const char*>> days) {
  for (const auto& [month_day, name] : days) table[std::string(year) + "-" + month_day] = name;
}

// Built anew on each call; make-up working days carry the value true, while the other two tables
// carry a name per date.
Json builtin_tables() {
  Json legal = Json::object(), workday = Json::object(), festival = Json::object();
  add_spans(legal, {{"2025-01-01", "2025-01-01", "元旦"},
                    {"2025-01-28", "2025-01-28", "除夕"},
                    {"2025-01-29", "2025-02-04", "春节"},
                    {"2025-04-04", "2025-04-06", "清明"},
                    {"2025-05-01", "2025-05-05", "劳动节"},
                    {"2025-05-31", "2025-06-02", "端午"},
                    {"2025-10-01", "2025-10-05", "国庆"},
                    {"2025-10-06", "2025-10-06", "中秋"},
                    {"2025-10-07", "2025-10-08", "国庆"},
                    {"2026-01-01", "2026-01-03", "元旦"},
                    {"2026-02-15", "2026-02-15", "春节"},
                    {"2026-02-16", "2026-02-16", "除夕"},
                    {"2026-02-17", "2026-02-23", "春节"},
                    {"2026-04-04", "2026-04-06", "清明"},
                    {"2026-05-01", "2026-05-05", "劳动节"},
                    {"2026-06-19", "2026-06-21", "端午"},
                    {"2026-09-25", "2026-09-27", "中秋"},
                    {"2026-10-01", "2026-10-07", "国庆"}});
  for (const char* date :
       {"2025-01-26", "2025-02-08", "2025-04-27", "2025-09-28", "2025-10-11", "2026-01-04",
        "2026-02-14", "2026-02-28", "2026-05-09", "2026-09-20", "2026-10-10"}) {
    workday[date] = true;
  }
  add_days(festival, "2025",
           {{"01-07", "腊八"},
            {"01-22", "小年"},
            {"02-12", "元宵"},
            {"02-14", "情人节"},
            {"03-08", "妇女节"},
            {"05-11", "母亲节"},
            {"05-20", "520"},
            {"06-01", "儿童节"},
            {"06-15", "父亲节"},
            {"08-29", "七夕"},
            {"10-31", "万圣夜"},
            {"11-11", "双十一"},
            {"12-24", "平安夜"},
            {"12-25", "圣诞节"},
            {"12-31", "跨年夜"}});
  add_days(festival, "2026",
           {{"01-26", "腊八"},   {"02-10", "小年"},   {"02-14", "情人节"}, {"03-03", "元宵"},
            {"03-08", "妇女节"}, {"03-12", "植树节"}, {"04-01", "愚人节"}, {"05-04", "青年节"},
            {"05-10", "母亲节"}, {"05-20", "520"},    {"06-01", "儿童节"}, {"06-21", "父亲节"},
            {"08-19", "七夕"},   {"09-10", "教师节"}, {"10-31", "万圣夜"}, {"11-11", "双十一"},
            {"11-26", "感恩节"}, {"12-24", "平安夜"}, {"12-25", "圣诞节"}, {"12-31", "跨年夜"}});
  return {{"legal", legal}, {"workday", workday}, {"festival", festival}};
}

// The year is the first four characters, which holds for any text is_calendar_date accepted.
std::string year_of(const std::string& date) {
  return date.substr(0, 4);
}

// The holiday data in force: the built-in tables with the stored years laid over them.
Json current_tables(sqlite3* db) {
  Json tables = builtin_tables();
  for (const auto& stored : records::list(db, kYears)) {
    const std::string year = text_field(stored, "year");
    for (const char* name : kTables) {
      Json& table = tables[name];
      // Every built-in date of the stored year is dropped first, so a stored year with an empty
      // table leaves that table with no day of that year; erase returns the following iterator,
      // which keeps the walk valid.
      for (auto it = table.begin(); it != table.end();) {
        it = year_of(it.key()) == year ? table.erase(it) : std::next(it);
      }
      const Json given = stored.value(name, Json::object());
      // A stored table that is not an object adds nothing, although that year's built-in days are
      // already gone.
      if (!given.is_object()) continue;
      for (const auto& [date, value] : given.items()) table[date] = value;
    }
  }
  return tables;
}

// The body's tables checked and grouped by year, or the refusal text.
std::variant<std::map<std::string, Json>, std::string> years_of(const Json& body) {
  std::map<std::string, Json> years;
  for (const char* name : kTables) {
    // An absent table reads as an empty object and adds nothing; an explicit null is skipped the
    // same way.
    const Json table = body.value(name, Json::object());
    if (table.is_null()) continue;
    if (!table.is_object()) return std::string("节假日数据格式不正确：") + name + " 必须是对象";
    for (const auto& [date, value] : table.items()) {
      if (!is_calendar_date(date)) return "日期不正确：" + date;
      Json stored;
      if (std::string(name) == "workday") {
        // Only the JSON value true is accepted, so 1 or "true" is refused.
        if (value != Json(true)) return "调休上班日的取值必须为 true：" + date;
        stored = true;
      } else {
        if (!value.is_string() || trim(value.get<std::string>()).empty()) {
          return "节假日名称不能为空：" + date;
        }
        stored = trim(value.get<std::string>());
      }
      // The first date of a year creates that year with all three tables empty. If the body names
      // only one festival in a year, the year is stored with empty legal and workday tables, which
      // then hide its built-in days of those kinds.
      Json& year = years[year_of(date)];
      if (year.is_null()) {
        year = {{"year", year_of(date)},
                {"legal", Json::object()},
                {"workday", Json::object()},
                {"festival", Json::object()}};
      }
      year[name][date] = stored;
    }
  }
  // A body whose tables hold no dates at all is refused rather than stored as nothing.
  if (years.empty()) return std::string("没有可更新的节假日数据");
  return years;
}

}  // namespace

std::optional<ApiReply> Service::route_holidays(Call& call) {
  const auto& seg = call.request.segments;
  if (seg.size() != 1 || seg[0] != "holidays") return std::nullopt;
  const std::string& method = call.request.method;

  // Reading needs no permission, and both reads share one read call.
  if (method == "GET") {
    Json tables;
    std::string updated_at;
    db_.read([&](sqlite3* db) {
      tables = current_tables(db);
      if (auto meta = records::get(db, kMeta, "meta")) updated_at = text_field(*meta, "updatedAt");
    });
    return ok_reply({{"legal", tables["legal"]},
                     {"workday", tables["workday"]},
                     {"festival", tables["festival"]},
                     {"updatedAt", updated_at}});
  }

  if (method == "PUT") {
    // All checks run before the transaction, so a refused body writes nothing.
    if (!call.can("system:config")) return refusal("没有修改节假日的权限");
    auto checked = years_of(call.body);
    if (auto* error = std::get_if<std::string>(&checked)) return refusal(*error);
    const auto& years = std::get<std::map<std::string, Json>>(checked);
    const std::string updated_at = now_local_text();
    Json replaced = Json::array();
    // Every year and the meta record are written in one transaction. The map keeps years in
    // ascending order, which is also the order of the reply's years.
    db_.transaction([&](sqlite3* db) {
      for (const auto& [year, tables] : years) {
        records::put(db, kYears, year, tables);
        replaced.push_back(year);
      }
      records::put(db, kMeta, "meta", {{"updatedAt", updated_at}});
    });
    return ok_reply({{"years", replaced}, {"updatedAt", updated_at}});
  }

  return error_reply(405, "不支持的请求方法");
}

}  // namespace norvale
