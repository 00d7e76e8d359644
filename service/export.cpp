// Spreadsheet exports (.xlsx downloads), one small table description per export:
//   GET /api/export/finance.xlsx?from=YYYY-MM-DD&to=YYYY-MM-DD   the ledger of a date range
#include <algorithm>
#include <cctype>
#include <map>

#include "service/finance_rules.h"
#include "service/money_dates.h"
#include "service/records.h"
#include "service/service.h"
#include "service/xlsx_writer.h"

namespace norvale {

namespace {

constexpr const char* kXlsxType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// RFC 5987 value characters: everything else is percent-encoded (UTF-8 bytes).
std::string percent_encode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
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
  reply.headers = {{"Content-Disposition", "attachment; filename=\"" + ascii_name +
                                               "\"; filename*=UTF-8''" + percent_encode(name)},
                   {"Access-Control-Expose-Headers", "Content-Disposition"},
                   {"Cache-Control", "no-store"}};
  return reply;
}

}  // namespace

std::optional<ApiReply> Service::route_exports(Call& call) {
  const auto& seg = call.request.segments;
  if (seg.empty() || seg[0] != "export") return std::nullopt;
  if (seg.size() != 2 || seg[1] != "finance.xlsx") return error_reply(404, "没有这个导出");
  if (call.request.method != "GET") return error_reply(405, "不支持的请求方法");

  if (!call.can("finance:view")) return error_reply(403, "没有查看财务的权限");
  auto query = [&](const char* key) {
    auto it = call.request.query.find(key);
    return it == call.request.query.end() ? std::string() : it->second;
  };
  const std::string from = query("from"), to = query("to");
  if (!is_calendar_date(from) || !is_calendar_date(to)) {
    return error_reply(400, "日期格式不正确");
  }
  if (from > to) return error_reply(400, "开始日期不能晚于结束日期");

  std::vector<Json> list;
  std::map<std::string, std::string> account_names;
  db_.read([&](sqlite3* db) {
    list = records::list(db, "finance");
    for (const auto& account : records::list(db, "accounts")) {
      account_names[text_field(account, "id")] = text_field(account, "name");
    }
  });
  std::vector<Json> in_range;
  for (auto& record : list) {
    std::string date = text_field(record, "date").substr(0, 10);
    if (date >= from && date <= to) in_range.push_back(std::move(record));
  }
  std::stable_sort(in_range.begin(), in_range.end(), [](const Json& a, const Json& b) {
    return text_field(a, "date").substr(0, 10) < text_field(b, "date").substr(0, 10);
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
    const bool is_expense = text_field(record, "kind") == "expense";
    const Json amount = record.value("amount", Json(0));
    const std::int64_t fen = amount.is_number() ? rounded_fen(amount.get<double>()).value_or(0) : 0;
    (is_expense ? expense : income) += fen;
    std::string account = text_field(record, "account");
    if (account.empty()) account = kCompanyAccount;
    auto name = account_names.find(account);
    sheet.rows.push_back(
        {text_field(record, "date").substr(0, 10), std::string(is_expense ? "支出" : "收入"),
         text_field(record, "category"), text_field(record, "item"), Fen{fen},
         name != account_names.end() && !name->second.empty() ? name->second : account,
         text_field(record, "note")});
  }
  sheet.totals = {{std::string("收入合计"), {}, {}, {}, Fen{income}},
                  {std::string("支出合计"), {}, {}, {}, Fen{expense}},
                  {std::string("合计"), {}, {}, {}, Fen{income - expense}}};

  return xlsx_download(xlsx_bytes(sheet, options_.data_dir), "finance.xlsx",
                       "收支明细_" + from + "_" + to + ".xlsx");
}

}  // namespace norvale
