// Shareholders, their share ratios, the equity ledger, dividends and the equity summary.
//
// - Ratio records are never changed: a new ratio is a new record, and a shareholder's answer
//   carries in `ratios` only the record in force per store (the latest `effectiveFrom` not
//   after the service's local date; on equal dates the later one posted), newest first, so
//   that the client's sum of `ratios` is the ratio in force.
// - Only /equity-distribute writes `distribution` entries. It splits the total in integer fen
//   with ratios as integers (ratio × 10000): each shareholder gets T × r ÷ R rounded half up
//   on the exact quotient, the last shareholder whose ratio is above 0 the remainder, and a
//   shareholder whose amount is 0 gets no entry.
#include "service/shareholders.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "service/collection_rules.h"
#include "service/input_rules.h"
#include "service/money_dates.h"
#include "service/records.h"

namespace norvale {
namespace shareholders {

namespace {

constexpr const char* kRatios = "share-ratios";
constexpr const char* kLedger = "equity-ledger";
constexpr const char* kDistribution = "distribution";
constexpr std::int64_t kRatioScale = 10000;  // ratios are kept to four decimals
// A full 100 percent is 1,000,000 units, the upper bound a ratio may reach.
constexpr std::int64_t kFullRatio = 100 * kRatioScale;

// A non-negative number rounded half up to `places` decimals, as an integer, read from the
// shortest decimal text of the double (so 0.145 is 0.145, not 0.14499…).
std::optional<std::int64_t> scaled_half_up(double value, int places) {
  // The 1e12 bound keeps the result inside int64 for any `places` used here. NaN, infinities and
  // negatives give nothing rather than a number.
  if (!std::isfinite(value) || value < 0 || value > 1e12) return std::nullopt;
  char buffer[64];
  // to_chars in fixed format with no precision writes the shortest text that reads back as the
  // same double.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (result.ec != std::errc()) return std::nullopt;
  std::string text(buffer, result.ptr);
  size_t point = text.find('.');
  std::string whole = point == std::string::npos ? text : text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  // Pads the fraction to at least places + 1 digits so that fraction[places], the digit that
  // decides the rounding, always exists; the digits after it are ignored.
  fraction.resize(std::max<size_t>(fraction.size(), places + 1), '0');
  std::int64_t out = 0;
  for (char c : whole) out = out * 10 + (c - '0');
  for (int i = 0; i < places; ++i) out = out * 10 + (fraction[i] - '0');
  // Example: 0.145 at 2 places reads whole "0" and fraction "145", builds 14, and then rounds up
  // on '5' to 15. 12.5 at 4 places pads to "50000" and gives 125000.
  if (fraction[places] >= '5') ++out;
  return out;
}

// A ratio given in a body, in units of 1/10000 percent; nothing unless 0 ≤ ratio ≤ 100.
std::optional<std::int64_t> ratio_units(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  auto units = scaled_half_up(value.get<double>(), 4);
  // Negatives were already refused by scaled_half_up; this refuses anything above 100 percent.
  if (!units || *units > kFullRatio) return std::nullopt;
  return units;
}

std::int64_t stored_ratio_units(const Json& record) {
  auto it = record.find("ratio");
  // A missing or unreadable stored ratio counts as 0 rather than failing the whole listing or
  // dividend.
  return it == record.end() ? 0 : ratio_units(*it).value_or(0);
}

Json ratio_of(std::int64_t units) {
  // Back from units to a percent: 125000 units is 12.5.
  return static_cast<double>(units) / static_cast<double>(kRatioScale);
}

bool enabled_of(const Json& holder) {
  auto it = holder.find("enabled");
  if (it == holder.end() || it->is_null()) return true;
  // Missing or null counts as enabled. Otherwise only true or the number 1 enable, so a string
  // such as "true" disables.
  return *it == Json(true) || *it == Json(1);
}

std::string id_of(const Json& record) {
  return text_field(record, "id");
}

std::string shareholder_of(const Json& record) {
  std::string id = text_field(record, "shareholderId");
  // Records may name the shareholder in camelCase or snake_case; the camelCase field wins when
  // both are present.
  return id.empty() ? text_field(record, "shareholder_id") : id;
}

// The ratio records in force today, per shareholder: one per store, newest first.
std::map<std::string, std::vector<Json>> effective_ratios(sqlite3* db) {
  // effectiveFrom and today are compared as text, which orders them correctly only when both share
  // one zero-padded, year-first form. A record without effectiveFrom reads as "" and counts as in
  // force all along.
  const std::string today = today_text();
  const std::vector<Json> all = records::list(db, kRatios);  // in the order posted
  std::map<std::pair<std::string, std::string>, size_t> best;
  for (size_t i = 0; i < all.size(); ++i) {
    const std::string from = text_field(all[i], "effectiveFrom");
    if (from > today) continue;
    // A record without a store counts for "s1", the same store that create_shareholder and the
    // writers below default to.
    std::pair key{shareholder_of(all[i]), text_field(all[i], "storeId", "s1")};
    auto found = best.find(key);
    // The `<=` lets a later-posted record replace an earlier one with the same date. Example: with
    // #0 (s1, from D1), #1 (s1, from D2 > D1) and #2 (s2, from D1), best keeps #1 for s1 and #2
    // for s2.
    if (found == best.end() || text_field(all[found->second], "effectiveFrom") <= from) {
      best[key] = i;
    }
  }
  std::map<std::string, std::vector<size_t>> chosen;
  for (const auto& [key, index] : best) chosen[key.first].push_back(index);
  std::map<std::string, std::vector<Json>> out;
  for (auto& [holder, indexes] : chosen) {
    // Newest effectiveFrom first, and on equal dates the later posted first, so in the example #1
    // comes before #2.
    std::sort(indexes.begin(), indexes.end(), [&](size_t a, size_t b) {
      const std::string fa = text_field(all[a], "effectiveFrom");
      const std::string fb = text_field(all[b], "effectiveFrom");
      return fa != fb ? fa > fb : a > b;
    });
    for (size_t index : indexes) out[holder].push_back(all[index]);
  }
  return out;
}

std::int64_t units_in_force(const std::vector<Json>& ratios) {
  std::int64_t sum = 0;
  // Adds up one shareholder's per-store ratios, which is the share that distribute splits by.
  for (const auto& record : ratios) sum += stored_ratio_units(record);
  return sum;
}

std::optional<Json> find_by_name(sqlite3* db, const std::string& name, const std::string& except) {
  for (auto& holder : records::list(db, kShareholders)) {
    // Walks every shareholder and compares the trimmed stored name with the given name, which
    // callers pass already trimmed. `except` lets an update skip the shareholder's own record;
    // create passes "".
    if (trim_spaces(text_field(holder, "name")) == name && id_of(holder) != except) return holder;
  }
  return std::nullopt;
}

// Reads name, phone, joinDate and note from a body into `record`: every field given on
// create, only the given ones on update (null clears). Answers the refusal, or nothing.
std::optional<std::string> take_profile(const Json& body, Json& record, bool creating) {
  for (const char* key : {"name", "phone", "joinDate", "note"}) {
    // On update, keys absent from the body leave the stored value alone.
    if (!creating && !body.contains(key)) continue;
    // body_text reads absent or null as "", so a create without a name is refused as empty and an
    // update sending null clears the field.
    auto text = body_text(body, key);
    if (!text) return std::string(key) + " 必须是文字";
    // note keeps its spaces as given; the other fields are trimmed.
    std::string value = std::string(key) == "note" ? *text : trim_spaces(*text);
    if (std::string(key) == "name" && value.empty()) return std::string("股东姓名不能为空");
    if (std::string(key) == "joinDate" && !value.empty() && !is_calendar_date(value)) {
      return std::string("加入日期格式不正确");
    }
    // Empty values are erased rather than stored as "". A name never gets here empty, because that
    // was refused above.
    if (value.empty() && std::string(key) != "name") {
      record.erase(key);
    } else {
      record[key] = value;
    }
  }
  return std::nullopt;
}

// Stores a new record that names a shareholder in `shareholderId`, once that shareholder is known.
ApiReply put_naming_shareholder(Database& db, const char* collection, const Json& record) {
  const std::string id = id_of(record);
  ApiReply reply = ok_reply({{"id", id}});
  db.transaction([&](sqlite3* db) {
    // The check runs inside the same transaction as the write, so the shareholder cannot be
    // deleted between them. shareholder_known refuses an empty id, so a record without
    // shareholderId is refused here.
    if (!shareholder_known(db, shareholder_of(record))) {
      reply = refusal(kUnknownShareholder);
      return;
    }
    records::put(db, collection, id, record);
  });
  return reply;
}

ApiReply list_reply(Json list) {
  // Lists are answered as the bare JSON array with status 200.
  return ApiReply{200, std::move(list)};
}

ApiReply list_shareholders(Database& db) {
  Json out = Json::array();
  db.read([&](sqlite3* db) {
    // Computed once for all shareholders; a shareholder without any record in force gets an empty
    // `ratios` array.
    auto ratios = effective_ratios(db);
    for (auto& holder : records::list(db, kShareholders)) {
      // The answer always carries enabled as a boolean, whatever form the stored value has.
      holder["enabled"] = enabled_of(holder);
      holder["ratios"] = Json::array();
      for (auto& record : ratios[id_of(holder)]) holder["ratios"].push_back(record);
      out.push_back(std::move(holder));
    }
  });
  return list_reply(std::move(out));
}

// The ledger by date, newest first, then newest posted first.
ApiReply list_ledger(Database& db) {
  std::vector<Json> entries;
  db.read([&](sqlite3* db) { entries = records::list(db, kLedger); });
  // records::list gives posting order. Reversing first and then sorting stably by date keeps the
  // newest posted first among entries of the same date.
  std::reverse(entries.begin(), entries.end());
  std::stable_sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) {
    return text_field(a, "date") > text_field(b, "date");
  });
  Json out = Json::array();
  for (auto& entry : entries) out.push_back(std::move(entry));
  return list_reply(std::move(out));
}

ApiReply summary(Database& db) {
  static const char* kFields[] = {"capital", "draws", "repays", "adjusts", "distributions"};
  static const std::map<std::string, std::string> kFieldOfKind = {{"capital", "capital"},
                                                                  {"draw", "draws"},
                                                                  {"repay", "repays"},
                                                                  {"adjust", "adjusts"},
                                                                  {kDistribution, "distributions"}};
  std::vector<Json> holders, entries;
  db.read([&](sqlite3* db) {
    holders = records::list(db, kShareholders);
    entries = records::list(db, kLedger);
  });
  std::map<std::string, std::map<std::string, std::int64_t>> sums;  // holder → field → fen
  for (const auto& entry : entries) {
    // An entry without a kind counts as a draw. Unknown kinds and unreadable amounts are left out
    // of every sum.
    auto field = kFieldOfKind.find(text_field(entry, "kind", "draw"));
    auto fen = fen_of(entry.value("amount", Json()));
    if (field != kFieldOfKind.end() && fen) sums[shareholder_of(entry)][field->second] += *fen;
  }
  std::map<std::string, std::int64_t> totals;
  Json rows = Json::array();
  for (const auto& holder : holders) {
    auto& sum = sums[id_of(holder)];
    // Only draws, repays and adjusts make up what is owed; capital and distributions stay out of
    // it. Example: draws 500.00, repays 200.00 and adjusts 50.00 give 25000 fen, shown as 250.
    sum["outstanding"] = sum["draws"] - sum["repays"] - sum["adjusts"];
    Json row = {{"shareholderId", id_of(holder)},
                {"name", text_field(holder, "name")},
                {"enabled", enabled_of(holder)}};
    for (const char* field : kFields) row[field] = yuan_of(sum[field]);
    row["outstanding"] = yuan_of(sum["outstanding"]);
    // Totals add up only the listed shareholders, so sums for ledger entries naming an unknown id
    // never reach them. Fields missing from a row's sums were already set to 0 by the row loop
    // above.
    for (const auto& [field, fen] : sum) totals[field] += fen;
    rows.push_back(std::move(row));
  }
  Json total = Json::object();
  for (const char* field : kFields) total[field] = yuan_of(totals[field]);
  total["outstanding"] = yuan_of(totals["outstanding"]);
  return ok_reply({{"shareholders", rows}, {"totals", total}});
}

ApiReply create_shareholder(Database& db, const Service::Call& call) {
  Json record = Json::object();
  // The profile is checked before any write; on create it requires a non-empty name.
  if (auto problem = take_profile(call.body, record, true)) return refusal(*problem);
  auto enabled = call.body.find("enabled");
  // An absent or null enabled means enabled; any other value goes through enabled_of.
  record["enabled"] = enabled == call.body.end() || enabled->is_null() || enabled_of(call.body);
  record["storeId"] = "s1";
  record["createdAt"] = now_local_text();
  const std::string id = new_record_id("sh_");
  record["id"] = id;
  ApiReply reply = ok_reply({{"id", id}});
  db.transaction([&](sqlite3* db) {
    const std::string name = record["name"].get<std::string>();
    // The duplicate-name check runs inside the transaction, so two creates with the same name
    // cannot both pass it.
    if (find_by_name(db, name, "")) {
      reply = refusal("股东「" + name + "」已存在");
      return;
    }
    records::put(db, kShareholders, id, record);
  });
  return reply;
}

ApiReply update_shareholder(Database& db, const Service::Call& call, const std::string& id,
                            bool toggle) {
  ApiReply reply = ok_reply({{"id", id}});
  db.transaction([&](sqlite3* db) {
    auto stored = records::get(db, kShareholders, id);
    if (!stored) {
      reply = refusal(kUnknownShareholder);
      return;
    }
    Json record = *stored;
    if (toggle) {
      // A toggle ignores the body and flips the stored state; the new state is returned in the
      // reply.
      record["enabled"] = !enabled_of(record);
      reply.body["enabled"] = record["enabled"];
    } else {
      if (auto problem = take_profile(call.body, record, false)) {
        reply = refusal(*problem);
        return;
      }
      const std::string name = text_field(record, "name");
      // The name is checked for duplicates only when the body sends one, which leaves an unchanged
      // stored name alone.
      if (call.body.contains("name") && find_by_name(db, name, id)) {
        reply = refusal("股东「" + name + "」已存在");
        return;
      }
    }
    // When nothing changed, no write is made.
    if (record != *stored) records::put(db, kShareholders, id, record);
  });
  return reply;
}

ApiReply delete_shareholder(Database& db, const std::string& id) {
  ApiReply reply = ok_reply({{"id", id}});
  db.transaction([&](sqlite3* db) {
    // An unknown id answers success, so a repeated delete is harmless.
    if (!records::get(db, kShareholders, id)) return;
    size_t used = 0;
    // Any ledger entry naming the shareholder blocks the delete, and the reply carries their count
    // under `used`.
    for (const auto& entry : records::list(db, kLedger)) used += shareholder_of(entry) == id;
    if (used > 0) {
      reply = refusal(
          "该股东还有 " + std::to_string(used) + " 条往来流水，不能删除；如不再参与请改为「停用」",
          {{"used", used}});
      return;
    }
    // The ratio records and payout accounts go in the same transaction as the shareholder, so none
    // of them outlive it.
    for (const auto& ratio : records::list(db, kRatios)) {
      if (shareholder_of(ratio) == id) records::remove(db, kRatios, id_of(ratio));
    }
    for (const auto& account : records::list(db, "payout-accounts")) {
      if (text_field(account, "ownerKind") == "shareholder" &&
          text_field(account, "ownerId") == id) {
        records::remove(db, "payout-accounts", id_of(account));
      }
    }
    records::remove(db, kShareholders, id);
  });
  return reply;
}

ApiReply set_ratio(Database& db, const Service::Call& call) {
  const Json& body = call.body;
  const std::string holder = text_field(body, "shareholderId");
  // A missing ratio reads as null and is refused like an out-of-range one.
  auto units = ratio_units(body.value("ratio", Json()));
  if (!units) return refusal("持股比例必须在 0~100 之间");
  std::int64_t capital = 0;
  if (body.contains("capital") && !body["capital"].is_null()) {
    if (auto problem = money_problem(body["capital"], false)) {
      // "金额不能为负数" → "出资额不能为负数"
      return refusal("出资额" + problem->substr(problem->rfind("金额", 0) == 0 ? 6 : 0));
    }
    // Capital is optional and stays 0 when absent or null.
    capital = fen_of(body["capital"]).value_or(0);
  }
  auto from = date_or_today(body, "effectiveFrom");
  if (!from) return refusal("生效日期格式不正确");
  auto store = body_text(body, "storeId");
  auto note = body_text(body, "note");
  if (!store || !note) return refusal("storeId 和 note 必须是文字");
  const std::string id = new_record_id("sr_");
  Json record = {{"id", id},
                 {"shareholderId", holder},
                 {"storeId", store->empty() ? "s1" : *store},
                 {"ratio", ratio_of(*units)},
                 {"capital", yuan_of(capital)},
                 {"effectiveFrom", *from},
                 {"createdBy", display_name_of(call)},
                 {"createdAt", now_local_text()}};
  if (!note->empty()) record["note"] = *note;
  // The shareholder is checked only here, inside the write's transaction.
  return put_naming_shareholder(db, kRatios, record);
}

ApiReply add_entry(Database& db, const Service::Call& call) {
  const Json& body = call.body;
  const std::string kind = text_field(body, "kind");
  // Dividend entries come only from distribute, so every one of them carries a batchId and a
  // ratio.
  if (kind == kDistribution) return refusal("分红只能通过「执行分红」记账");
  if (kind != "capital" && kind != "draw" && kind != "repay" && kind != "adjust") {
    return refusal("未知的流水类型");
  }
  auto fen = fen_of(body.value("amount", Json()));
  // Amounts that round to 0 fen, such as 0.004, are refused along with negatives.
  if (!fen || *fen <= 0) return refusal("金额必须大于 0");
  auto date = date_or_today(body, "date");
  if (!date) return refusal("日期格式不正确");
  const std::string holder = text_field(body, "shareholderId");
  auto store = body_text(body, "storeId");
  auto note = body_text(body, "note");
  if (!store || !note) return refusal("storeId 和 note 必须是文字");
  const std::string id = new_record_id("eq_");
  Json entry = {{"id", id},
                {"shareholderId", holder},
                {"storeId", store->empty() ? "s1" : *store},
                {"date", *date},
                {"kind", kind},
                {"amount", yuan_of(*fen)},
                {"createdBy", display_name_of(call)},
                {"createdAt", now_local_text()}};
  if (!note->empty()) entry["note"] = *note;
  return put_naming_shareholder(db, kLedger, entry);
}

ApiReply delete_entry(Database& db, const Service::Call& call, const std::string& id) {
  ApiReply reply = ok_reply({{"id", id}});
  db.transaction([&](sqlite3* db) {
    auto entry = records::get(db, kLedger, id);
    // An unknown id answers success, as in delete_shareholder.
    if (!entry) return;
    // Taking back a dividend is as much a dividend decision as making one.
    if (text_field(*entry, "kind") == kDistribution && !call.can("shareholder:distribute")) {
      reply = refusal("删除分红记录需要「执行分红」权限");
      return;
    }
    records::remove(db, kLedger, id);
  });
  return reply;
}

ApiReply distribute(Database& db, const Service::Call& call) {
  const Json& body = call.body;
  auto total = fen_of(body.value("total", Json()));
  // The total is checked before the transaction starts, so a bad body never opens one.
  if (!total || *total <= 0) return refusal("分红总额必须大于 0");
  auto date = date_or_today(body, "date");
  if (!date) return refusal("日期格式不正确");
  auto store = body_text(body, "storeId");
  auto note = body_text(body, "note");
  if (!store || !note) return refusal("storeId 和 note 必须是文字");

  ApiReply reply;
  db.transaction([&](sqlite3* db) {
    struct Share {
      Json holder;
      std::int64_t units;
      std::int64_t fen = 0;
    };
    std::vector<Share> shares;
    auto ratios = effective_ratios(db);
    __int128 sum = 0;
    for (auto& holder : records::list(db, kShareholders)) {
      // Disabled shareholders take no part at all, not even as the one who gets the remainder.
      if (!enabled_of(holder)) continue;
      // A shareholder without any ratio in force is kept with 0 units and ends up with no entry.
      std::int64_t units = units_in_force(ratios[id_of(holder)]);
      sum += units;
      shares.push_back({std::move(holder), units});
    }
    // Also catches the case where no shareholder is enabled.
    if (sum <= 0) {
      reply = refusal("所有股东持股比例都是 0，无法分红");
      return;
    }
    size_t last = 0;
    for (size_t i = 0; i < shares.size(); ++i) {
      // Because sum > 0, at least one share has units above 0, so last always points at one that
      // does.
      if (shares[i].units > 0) last = i;
    }
    std::int64_t given = 0;
    for (size_t i = 0; i < last; ++i) {
      // round half up of T × r ÷ R: ⌊(2·T·r + R) ÷ 2R⌋, in 128 bits.
      __int128 twice = static_cast<__int128>(2) * *total * shares[i].units;
      // Example: 100 fen over units 333334, 333333 and 333333 (sum 1,000,000): the first gets
      // ⌊67666800 ÷ 2000000⌋ = 33, the second 33, and the last 100 − 66 = 34.
      shares[i].fen = static_cast<std::int64_t>((twice + sum) / (2 * sum));
      given += shares[i].fen;
    }
    shares[last].fen = *total - given;
    // Example: 3 fen over five equal ratios is 0.6 fen each; the first four round up to 1 each,
    // which leaves the last 3 − 4 = −1.
    if (shares[last].fen < 0) {
      // Only for totals of a few fen over many shareholders: rounding up the others leaves
      // the last less than nothing.
      reply = refusal("分红总额太小，按持股比例取整到分后无法分配");
      return;
    }
    // One batch id and one createdAt mark every entry of this dividend.
    const std::string batch = new_record_id("div_");
    const std::string at = now_local_text();
    Json answered = Json::array();
    for (const auto& share : shares) {
      // Shares worth 0 fen get no entry and do not appear in the reply.
      if (share.fen <= 0) continue;
      const std::string id = new_record_id("eq_");
      Json entry = {{"id", id},
                    {"shareholderId", id_of(share.holder)},
                    {"storeId", store->empty() ? "s1" : *store},
                    {"batchId", batch},
                    {"date", *date},
                    {"kind", kDistribution},
                    {"amount", yuan_of(share.fen)},
                    {"ratio", ratio_of(share.units)},
                    {"createdBy", display_name_of(call)},
                    {"createdAt", at}};
      if (!note->empty()) entry["note"] = *note;
      records::put(db, kLedger, id, entry);
      answered.push_back({{"id", id},
                          {"shareholderId", id_of(share.holder)},
                          {"name", text_field(share.holder, "name")},
                          {"ratio", ratio_of(share.units)},
                          {"amount", yuan_of(share.fen)}});
    }
    reply = ok_reply(
        {{"batchId", batch}, {"total", yuan_of(*total)}, {"date", *date}, {"entries", answered}});
  });
  return reply;
}

}  // namespace

bool shareholder_known(sqlite3* db, const std::string& id) {
  // An empty id answers false without a lookup.
  return !id.empty() && records::get(db, kShareholders, id).has_value();
}

std::optional<std::int64_t> fen_of(const Json& value) {
  // Anything that is not a number, or that money_problem objects to, gives nothing.
  if (!value.is_number() || money_problem(value, true)) return std::nullopt;
  return rounded_fen(value.get<double>());
}

Json yuan_of(std::int64_t fen) {
  // 12345 fen is answered as 123.45.
  return static_cast<double>(fen) / 100.0;
}

std::optional<std::string> date_or_today(const Json& body, const char* key) {
  auto text = body_text(body, key);
  if (!text) return std::nullopt;
  // A missing, null or empty date means today; text that is not a calendar date gives nothing.
  if (text->empty()) return today_text();
  if (!is_calendar_date(*text)) return std::nullopt;
  return *text;
}

std::optional<std::string> body_text(const Json& body, const char* key) {
  auto it = body.find(key);
  // Absent and null both read as "", which callers treat as not given.
  if (it == body.end() || it->is_null()) return std::string();
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace shareholders

std::optional<ApiReply> route_shareholders(Database& db, Service::Call& call) {
  using namespace shareholders;
  const auto& seg = call.request.segments;
  const std::string& method = call.request.method;
  if (seg.empty()) return std::nullopt;
  const std::string& what = seg[0];
  // Any path starting with "payout-" goes to the payout routes before anything else here is
  // checked.
  if (what.rfind("payout-", 0) == 0) return route_payouts(db, call);
  const bool holders = what == kShareholders;
  if (!holders && what != kRatios && what != kLedger && what != "equity-summary" &&
      what != "equity-distribute") {
    // Paths outside the family answer nothing, so other routes can take them.
    return std::nullopt;
  }

  if (method == "GET" && seg.size() == 1 && what != "equity-distribute") {
    // A list the caller may not read is empty (stores load for everyone in the background);
    // the summary says why.
    if (!call.can("shareholder:view")) {
      // Lists read without the right answer an empty array rather than a refusal; only the summary
      // refuses.
      return what == "equity-summary" ? refusal(kNoView) : list_reply(Json::array());
    }
    if (holders) return list_shareholders(db);
    if (what == kLedger) return list_ledger(db);
    if (what == "equity-summary") return summary(db);
    // Every ratio record, kept for history, newest first.
    std::vector<Json> all;
    db.read([&](sqlite3* db) { all = records::list(db, kRatios); });
    Json out = Json::array();
    for (auto it = all.rbegin(); it != all.rend(); ++it) out.push_back(std::move(*it));
    return list_reply(std::move(out));
  }

  if (what == "equity-distribute") {
    if (seg.size() != 1 || method != "POST") return error_reply(405, "不支持的请求方法");
    // A dividend needs its own right; shareholder:edit alone is not enough.
    if (!call.can("shareholder:distribute")) return refusal(kNoDistribute);
    return distribute(db, call);
  }
  // The summary only answers GET with one segment; every other method or shape gets 405.
  if (what == "equity-summary") return error_reply(405, "不支持的请求方法");

  if (!call.can("shareholder:edit")) {
    bool known = (seg.size() == 1 && method == "POST") ||
                 (seg.size() == 2 && (method == "PUT" || method == "DELETE")) ||
                 (seg.size() == 3 && method == "POST" && seg[2] == "toggle");
    // Only the write shapes handled below are refused for lacking the right; any other shape falls
    // through to the 405 at the end.
    if (known) return refusal(kNoEdit);
  }
  if (holders) {
    if (seg.size() == 1 && method == "POST") return create_shareholder(db, call);
    if (seg.size() == 2 && method == "PUT") return update_shareholder(db, call, seg[1], false);
    if (seg.size() == 3 && seg[2] == "toggle" && method == "POST") {
      return update_shareholder(db, call, seg[1], true);
    }
    if (seg.size() == 2 && method == "DELETE") return delete_shareholder(db, seg[1]);
  } else if (what == kRatios) {
    if (seg.size() == 1 && method == "POST") return set_ratio(db, call);
  } else {
    if (seg.size() == 1 && method == "POST") return add_entry(db, call);
    if (seg.size() == 2 && method == "DELETE") return delete_entry(db, call, seg[1]);
  }
  return error_reply(405, "不支持的请求方法");
}

}  // namespace norvale
