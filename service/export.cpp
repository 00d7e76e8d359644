// Spreadsheet exports (.xlsx downloads), one small table description per export:
//   GET /api/export/finance.xlsx?from=YYYY-MM-DD&to=YYYY-MM-DD   the ledger of a date range
//   GET /api/export/schedule.xlsx?month=YYYY-MM                  the shift schedule of a month
//   GET /api/export/payroll.xlsx?month=YYYY-MM                   a month's payslips
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "service/finance_rules.h"
#include "service/input_rules.h"
#include "service/money_dates.h"
#include "service/payroll_rules.h"
#include "service/records.h"
#include "service/schedule_rules.h"
#include "service/service.h"
#include "service/xlsx_writer.h"

namespace norvale {

namespace {

// The MIME type given to every .xlsx download as its content type.
constexpr const char* kXlsxType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// RFC 5987 value characters: everything else is percent-encoded (UTF-8 bytes).
std::string percent_encode(const std::string& text) {
  // Each byte outside letters, digits and -._~ becomes '%' followed by two uppercase hex digits,
  // so a three-byte UTF-8 character becomes nine characters of output.
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high nibble and then the low nibble of the byte: byte 0xE6 gives "%E6".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// An .xlsx download; `ascii_name` for old clients, `name` (UTF-8) for the others.
ApiReply xlsx_download(std::string bytes, const std::string& ascii_name, const std::string& name) {
  ApiReply reply;
  reply.raw = std::move(bytes);
  reply.content_type = kXlsxType;
  // The quoted filename serves clients that read only the ASCII name, and filename* carries the
  // UTF-8 name percent-encoded. The expose header lets cross-origin browser scripts read
  // Content-Disposition, and no-store keeps the file out of caches.
  reply.headers = {{"Content-Disposition", "attachment; filename=\"" + ascii_name +
                                               "\"; filename*=UTF-8''" + percent_encode(name)},
                   {"Access-Control-Expose-Headers", "Content-Disposition"},
                   {"Cache-Control", "no-store"}};
  return reply;
}

// An absent key and an empty value both give an empty string, so the date and month checks
// downstream reject both alike.
std::string query_value(const Service::Call& call, const char* key) {
  auto it = call.request.query.find(key);
  return it == call.request.query.end() ? std::string() : it->second;
}

// The positions in their configured order (enabled "post" items), else the built-in ones.
std::vector<std::string> positions(const std::vector<Json>& config) {
  // An item counts when its type is "post" and its enabled value is anything but false; a missing
  // enabled counts as enabled.
  std::vector<const Json*> posts;
  for (const auto& item : config) {
    if (text_field(item, "type") == "post" && item.value("enabled", Json(true)) != Json(false)) {
      posts.push_back(&item);
    }
  }
  // sortOrder is read first, then sort_order; a missing or non-number value sorts as 0.
  auto order = [](const Json* item) {
    Json value = item->value("sortOrder", item->value("sort_order", Json(0)));
    return value.is_number() ? value.get<double>() : 0.0;
  };
  // The stable sort keeps configuration order among equal sort values.
  std::stable_sort(posts.begin(), posts.end(),
                   [&](const Json* a, const Json* b) { return order(a) < order(b); });
  std::vector<std::string> names;
  for (const Json* item : posts) names.push_back(text_field(*item, "name"));
  // This built-in list is used only when no enabled post is configured.
  if (names.empty()) names = {"店长", "收银员", "网管", "财务", "保洁", "厨师"};
  return names;
}

// Leading zeros are dropped: "03" gives "3", "2024" stays "2024", and "00" gives "0".
std::string number_text(const std::string& digits) {
  size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

// The schedule of one month: "排班表" (a row per employee, a column per day holding the shift's
// name) and "本月工时统计" (days worked and hours). Rows are the employees not resigned, and
// anyone else holding a cell that month, in the schedule screen's order: by the position's
// place in the configured positions (others last), then hire date, then staff number.
std::vector<XlsxSheet> schedule_sheets(const std::string& month, const std::vector<Json>& employees,
                                       const std::vector<Json>& cells,
                                       const std::vector<Json>& config) {
  const auto types = shift_types(config);
  const int days = days_in_month(month);
  // Employee id → day (1-based) → shift code.
  std::map<std::string, std::vector<std::string>> grid;
  for (const auto& cell : cells) {
    const std::string date = text_field(cell, "date");
    // The day is read from characters 9–10 of "YYYY-MM-DD". A non-numeric day gives 0, and a day
    // past the month's end (e.g. 30 in a 29-day month) is skipped.
    int day = std::atoi(date.substr(8, 2).c_str());
    if (day < 1 || day > days) continue;
    auto& row = grid[text_field(cell, "employeeId")];
    // Each row holds days+1 slots so the 1-based day indexes it directly, and slot 0 stays unused.
    // Resizing a row that is already full length keeps its contents, and a second cell for the
    // same day overwrites the first.
    row.resize(static_cast<size_t>(days) + 1);
    row[static_cast<size_t>(day)] = text_field(cell, "shift");
  }

  const std::vector<std::string> posts = positions(config);
  // A post missing from the list gets posts.size(), so those employees sort after every configured
  // post.
  auto place = [&](const Json& employee) {
    auto it = std::find(posts.begin(), posts.end(), text_field(employee, "post"));
    return static_cast<size_t>(it - posts.begin());
  };
  auto hire_date = [](const Json& employee) {
    std::string date = text_field(employee, "hireDate", text_field(employee, "hire_date"));
    // The hire date is cut to ten characters so a date-time sorts as its date. An empty hire date
    // sorts before any dated one.
    return utf8_prefix(date, 10);
  };
  std::vector<Json> rows;
  std::set<std::string> listed;
  for (const auto& employee : employees) {
    const std::string id = text_field(employee, "id");
    // Employees with no id are skipped, and for a repeated id only the first is kept.
    if (id.empty() || listed.count(id)) continue;
    // Resigned employees appear only when they hold a cell this month.
    if (text_field(employee, "status") == "离职" && !grid.count(id)) continue;
    listed.insert(id);
    rows.push_back(employee);
  }
  // The keys compare in tuple order. Codes compare as text, so "10" sorts before "9". The stable
  // sort keeps archive order when every key is equal.
  std::stable_sort(rows.begin(), rows.end(), [&](const Json& a, const Json& b) {
    auto key = [&](const Json& e) {
      return std::make_tuple(place(e), hire_date(e), text_field(e, "code"), text_field(e, "name"));
    };
    return key(a) < key(b);
  });
  // Cells of employees the archive no longer holds: shown under their id, last.
  for (const auto& [id, _] : grid) {
    // Appended after the sort in the map's id order, so these rows always come last and show the
    // id as their name.
    if (!listed.count(id)) rows.push_back({{"id", id}, {"name", id}});
  }

  // "2024-03" gives "2024 年 3 月".
  const std::string title_month =
      number_text(month.substr(0, 4)) + " 年 " + number_text(month.substr(5, 2)) + " 月";
  using Kind = XlsxColumn::Kind;
  XlsxSheet grid_sheet;
  grid_sheet.name = "排班表";
  grid_sheet.title = "排班表 " + title_month;
  grid_sheet.columns = {
      {"工号", 10, Kind::Text}, {"姓名", 10, Kind::Text}, {"岗位", 10, Kind::Text}};
  for (int day = 1; day <= days; ++day) {
    // Day columns are 5 wide and headed "1" to the month's last day.
    grid_sheet.columns.push_back({std::to_string(day), 5, Kind::Text});
  }
  XlsxSheet hours_sheet;
  hours_sheet.name = "本月工时统计";
  hours_sheet.title = "本月工时统计 " + title_month;
  hours_sheet.columns = {{"工号", 10, Kind::Text},
                         {"姓名", 10, Kind::Text},
                         {"出勤天数", 10, Kind::Number},
                         {"工时", 10, Kind::Number}};

  for (const auto& employee : rows) {
    const std::string id = text_field(employee, "id");
    const std::string code = text_field(employee, "code");
    const std::string name = text_field(employee, "name", id);
    std::vector<XlsxCell> line = {code, name, text_field(employee, "post")};
    std::vector<std::string> codes;
    auto found = grid.find(id);
    for (int day = 1; day <= days; ++day) {
      std::string shift;
      // The size check only matters for ids absent from the grid; the grid's own rows always have
      // days+1 slots.
      if (found != grid.end() && static_cast<size_t>(day) < found->second.size()) {
        shift = found->second[static_cast<size_t>(day)];
      }
      if (shift.empty()) {
        // An empty cell keeps later days under their own columns.
        line.emplace_back(std::monostate{});
        continue;
      }
      codes.push_back(shift);
      auto type = types.find(shift);
      // A known shift code shows its type's name; an unknown code is shown as it is.
      line.emplace_back(type != types.end() ? type->second.name : shift);
    }
    grid_sheet.rows.push_back(std::move(line));
    // Only the non-empty days' codes are counted. Hours are rounded to two decimals: 37.456 gives
    // 3745.6, rounded to 3746, which gives 37.46.
    MonthFigures figures = month_figures(types, codes);
    hours_sheet.rows.push_back({code, name, Number{static_cast<double>(figures.work_days)},
                                Number{std::round(figures.hours * 100) / 100}});
  }
  return {std::move(grid_sheet), std::move(hours_sheet)};
}

ApiReply schedule_export(Database& database, const std::filesystem::path& temp_dir,
                         const Service::Call& call) {
  // The rights check comes before the month is parsed, so a caller without the right gets 403 even
  // for a bad month.
  if (!call.can("staff:view")) return error_reply(403, "没有查看员工的权限");
  auto month = month_text(query_value(call, "month"));
  if (!month) return error_reply(400, "月份格式不正确");
  std::vector<Json> employees, cells, config;
  // The three lists are read in a single read call.
  database.read([&](sqlite3* db) {
    employees = records::list(db, "employees");
    cells = schedule_cells_in(db, *month);
    config = records::list(db, "app-config");
  });
  // Old clients see "schedule.xlsx"; others see e.g. "排班表_2024-03.xlsx".
  return xlsx_download(xlsx_bytes(schedule_sheets(*month, employees, cells, config), temp_dir),
                       "schedule.xlsx", "排班表_" + *month + ".xlsx");
}

// ---- payroll ----

// The number of characters a text takes in a sheet name (UTF-16 units, as the spreadsheet
// programs count them).
size_t name_units(const std::string& text) {
  // Only lead bytes are counted, never continuation bytes 10xxxxxx. A four-byte character (lead ≥
  // 0xF0) counts 2, as a UTF-16 surrogate pair; others count 1. "工资条-" gives 4.
  size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// The longest start of a text that takes at most `units` characters of a sheet name.
std::string name_prefix(const std::string& text, size_t units) {
  size_t used = 0, end = 0;
  while (end < text.size()) {
    // At most four bytes are cut out and their first whole character taken, so a character is
    // never split. The loop stops at the first character that would go over the budget.
    const std::string next = utf8_prefix(text.substr(end, 4), 1);  // one character
    const size_t width = name_units(next);
    if (used + width > units) break;
    used += width;
    end += next.size();
  }
  return text.substr(0, end);
}

std::string ascii_lower(std::string text) {
  // Letter case is folded byte by byte, and only for the case-insensitive duplicate check.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A sheet name "{prefix}{name}" that the spreadsheet programs accept — at most 31 characters,
// none of []:*?/\ and no apostrophe at the end — and that no earlier sheet holds (compared
// ignoring letter case): when the name is taken, the staff number is added, else a number.
std::string unique_sheet_name(const std::string& prefix, const std::string& name,
                              const std::string& code, std::set<std::string>& taken) {
  constexpr size_t kMaxUnits = 31;
  auto clean = [](std::string text) {
    for (char& c : text) {
      // Forbidden characters and control bytes below 0x20 become '_'. Bytes of 0x80 and above are
      // left alone, so UTF-8 names keep their characters.
      if (std::strchr("[]:*?/\\", c) || static_cast<unsigned char>(c) < 0x20) c = '_';
    }
    return text;
  };
  const std::string base = clean(name);
  auto fit = [&](const std::string& suffix) {
    // The name gets what the prefix and suffix leave of 31 units. With "工资条-" (4 units) and
    // "(A012)" (6 units), 21 units of name remain.
    std::string candidate =
        prefix + name_prefix(base, kMaxUnits - name_units(prefix) - name_units(suffix)) + suffix;
    // Only a final apostrophe is replaced; apostrophes elsewhere stay.
    if (!candidate.empty() && candidate.back() == '\'') candidate.back() = '_';
    return candidate;
  };
  std::vector<std::string> suffixes = {""};
  // The staff number is cleaned and cut to 12 units before being bracketed.
  if (!code.empty()) suffixes.push_back("(" + name_prefix(clean(code), 12) + ")");
  for (const auto& suffix : suffixes) {
    std::string candidate = fit(suffix);
    // taken holds lowercased names, and insert succeeds only for a new one, so "Anna" and "ANNA"
    // collide. The plain name is tried first, then the name with the staff number.
    if (taken.insert(ascii_lower(candidate)).second) return candidate;
  }
  // Numbering starts at (2) and counts up until a name is free; the finite set guarantees one is
  // found.
  for (int n = 2;; ++n) {
    std::string candidate = fit("(" + std::to_string(n) + ")");
    if (taken.insert(ascii_lower(candidate)).second) return candidate;
  }
}

// A month's payslips: "工资表" with a row per payslip and the month's sums (integer fen), then
// one "工资条-{name}" sheet per payslip holding that person's slip.
std::vector<XlsxSheet> payroll_sheets(const std::string& month, const std::vector<Json>& slips,
                                      const std::vector<Json>& employees) {
  // Maps each id to its employee; a later employee with the same id replaces an earlier one. The
  // pointers stay valid while `employees` lives, which covers this call.
  std::map<std::string, const Json*> archive;
  for (const auto& employee : employees) archive[text_field(employee, "id")] = &employee;
  const std::string title_month =
      number_text(month.substr(0, 4)) + " 年 " + number_text(month.substr(5, 2)) + " 月";

  using Kind = XlsxColumn::Kind;
  XlsxSheet table;
  table.name = "工资表";
  table.title = "工资表 " + title_month;
  table.columns = {{"姓名", 12, Kind::Text},  {"岗位", 10, Kind::Text},   {"基本工资", 12, Kind::Money},
                   {"全勤奖", 10, Kind::Money}, {"加班费", 10, Kind::Money}, {"扣款", 10, Kind::Money},
                   {"实发", 12, Kind::Money},   {"备注", 24, Kind::Text},   {"状态", 8, Kind::Text}};
  std::vector<XlsxSheet> sheets;
  // The summary sheet's name is reserved first, since it is inserted at the front after the loop.
  std::set<std::string> taken = {ascii_lower(table.name)};
  SlipFigures sum;
  for (const auto& slip : slips) {
    // employeeId is read first, falling back to employee_id.
    std::string employee_id = text_field(slip, "employeeId", text_field(slip, "employee_id"));
    auto found = archive.find(employee_id);
    const Json* employee = found == archive.end() ? nullptr : found->second;
    std::string name = text_field(slip, "name");
    // The name is taken from the slip, then from the archive, then the employee id is used.
    if (name.empty() && employee) name = text_field(*employee, "name");
    if (name.empty()) name = employee_id;
    std::string post = text_field(slip, "post");
    if (post.empty() && employee) post = text_field(*employee, "post");
    // The staff number comes only from the archive; a slip with no archived employee has none.
    const std::string code = employee ? text_field(*employee, "code") : "";
    const SlipFigures figures = slip_figures(slip);
    const std::string state = slip_state_label(slip_state(slip));
    // Sums are kept in integer fen, so the totals match the rows exactly.
    sum.base += figures.base;
    sum.full_attendance += figures.full_attendance;
    sum.overtime += figures.overtime;
    sum.deduction += figures.deduction;
    sum.net += figures.net;
    table.rows.push_back({name, post, Fen{figures.base}, Fen{figures.full_attendance},
                          Fen{figures.overtime}, Fen{figures.deduction}, Fen{figures.net},
                          figures.note, state});

    XlsxSheet sheet;
    // The name is empty only when the employee id is empty too; then "员工" stands in for the sheet
    // name.
    sheet.name = unique_sheet_name("工资条-", name.empty() ? std::string("员工") : name, code, taken);
    sheet.title = name + " " + title_month + "工资条";
    sheet.columns = {{"项目", 12, Kind::Text}, {"内容", 24, Kind::Text}};
    sheet.rows = {{std::string("姓名"), name},
                  {std::string("工号"), code},
                  {std::string("岗位"), post},
                  {std::string("月份"), month},
                  {std::string("基本工资"), Fen{figures.base}},
                  {std::string("全勤奖"), Fen{figures.full_attendance}},
                  {std::string("加班费"), Fen{figures.overtime}},
                  {std::string("扣款"), Fen{figures.deduction}},
                  {std::string("备注"), figures.note},
                  {std::string("状态"), state}};
    // Net pay goes in the totals row rather than among the body rows.
    sheet.totals = {{std::string("实发"), Fen{figures.net}}};
    sheets.push_back(std::move(sheet));
  }
  // The second cell counts the slips, e.g. "12 人", and the sums line up under the five money
  // columns.
  table.totals = {{std::string("合计"), std::to_string(slips.size()) + " 人", Fen{sum.base},
                   Fen{sum.full_attendance}, Fen{sum.overtime}, Fen{sum.deduction},
                   Fen{sum.net}}};
  // The summary table becomes the first sheet, and the slip sheets follow in slip order.
  sheets.insert(sheets.begin(), std::move(table));
  return sheets;
}

ApiReply payroll_export(Database& database, const std::filesystem::path& temp_dir,
                        const Service::Call& call) {
  if (!call.can("staff:payroll")) return error_reply(403, "没有查看工资表的权限");
  auto month = month_text(query_value(call, "month"));
  if (!month) return error_reply(400, "月份格式不正确");
  std::vector<Json> slips, employees;
  database.read([&](sqlite3* db) {
    // Slips are kept only when their month text equals the requested month exactly.
    for (auto& slip : records::list(db, "payslips")) {
      if (text_field(slip, "month") == *month) slips.push_back(std::move(slip));
    }
    employees = records::list(db, "employees");
  });
  return xlsx_download(xlsx_bytes(payroll_sheets(*month, slips, employees), temp_dir),
                       "payroll.xlsx", "工资表_" + *month + ".xlsx");
}

}  // namespace

// Paths not under "export" return nothing, leaving them to other routers. An unknown export name
// gets 404 before the method is checked, so it never gets 405.
std::optional<ApiReply> Service::route_exports(Call& call) {
  const auto& seg = call.request.segments;
  if (seg.empty() || seg[0] != "export") return std::nullopt;
  if (seg.size() != 2 ||
      (seg[1] != "finance.xlsx" && seg[1] != "schedule.xlsx" && seg[1] != "payroll.xlsx")) {
    return error_reply(404, "没有这个导出");
  }
  if (call.request.method != "GET") return error_reply(405, "不支持的请求方法");
  // These two exports check their own rights; the finance export checks its right below.
  if (seg[1] == "schedule.xlsx") return schedule_export(db_, options_.data_dir, call);
  if (seg[1] == "payroll.xlsx") return payroll_export(db_, options_.data_dir, call);

  if (!call.can("finance:view")) return error_reply(403, "没有查看财务的权限");
  auto query = [&](const char* key) { return query_value(call, key); };
  const std::string from = query("from"), to = query("to");
  // Valid "YYYY-MM-DD" texts compare as strings in calendar order, which the from > to check
  // relies on.
  if (!is_calendar_date(from) || !is_calendar_date(to)) {
    return error_reply(400, "日期格式不正确");
  }
  if (from > to) return error_reply(400, "开始日期不能晚于结束日期");

  std::vector<Json> list;
  std::map<std::string, std::string> account_names;
  // The ledger and the account names are read in a single read call.
  db_.read([&](sqlite3* db) {
    list = records::list(db, "finance");
    for (const auto& account : records::list(db, "accounts")) {
      account_names[text_field(account, "id")] = text_field(account, "name");
    }
  });
  std::vector<Json> in_range;
  for (auto& record : list) {
    // Both ends of the range are included, and only the date's first ten characters are compared.
    std::string date = utf8_prefix(text_field(record, "date"), 10);
    if (date >= from && date <= to) in_range.push_back(std::move(record));
  }
  // The stable sort keeps stored order within a day.
  std::stable_sort(in_range.begin(), in_range.end(), [](const Json& a, const Json& b) {
    return utf8_prefix(text_field(a, "date"), 10) < utf8_prefix(text_field(b, "date"), 10);
  });

  XlsxSheet sheet;
  sheet.name = "收支明细";
  sheet.title = "收支明细 " + from + " 至 " + to;
  using Kind = XlsxColumn::Kind;
  sheet.columns = {{"日期", 12, Kind::Text}, {"类型", 8, Kind::Text},   {"大类", 12, Kind::Text},
                   {"子项", 16, Kind::Text}, {"金额", 14, Kind::Money}, {"账户", 14, Kind::Text},
                   {"备注", 40, Kind::Text}};
  std::int64_t income = 0, expense = 0;
  for (const auto& record : in_range) {
    // Any kind other than "expense" is exported and summed as income.
    const bool is_expense = text_field(record, "kind") == "expense";
    const Json amount = record.value("amount", Json(0));
    // A non-number amount, or one that rounded_fen does not turn into fen, counts as 0.
    const std::int64_t fen = amount.is_number() ? rounded_fen(amount.get<double>()).value_or(0) : 0;
    (is_expense ? expense : income) += fen;
    std::string account = text_field(record, "account");
    // A record with no account is booked to the company account.
    if (account.empty()) account = kCompanyAccount;
    auto name = account_names.find(account);
    // The account column shows the account's name when it is known and non-empty, else the account
    // id.
    sheet.rows.push_back(
        {utf8_prefix(text_field(record, "date"), 10), std::string(is_expense ? "支出" : "收入"),
         text_field(record, "category"), text_field(record, "item"), Fen{fen},
         name != account_names.end() && !name->second.empty() ? name->second : account,
         text_field(record, "note")});
  }
  // The three blank cells place each sum under 金额, the fifth column. The last row is income minus
  // expense: 50000 − 12000 gives 38000 fen.
  sheet.totals = {{std::string("收入合计"), {}, {}, {}, Fen{income}},
                  {std::string("支出合计"), {}, {}, {}, Fen{expense}},
                  {std::string("合计"), {}, {}, {}, Fen{income - expense}}};

  // The ledger export writes a single sheet, with data_dir as its temporary directory.
  return xlsx_download(xlsx_bytes(sheet, options_.data_dir), "finance.xlsx",
                       "收支明细_" + from + "_" + to + ".xlsx");
}

}  // namespace norvale
