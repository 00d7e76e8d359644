// The shareholder family: shareholders and their share ratios, the equity ledger, dividends,
// the equity summary (shareholders.cpp), and payout accounts and records (payouts.cpp). All of
// it is read with shareholder:view and written with shareholder:edit or shareholder:distribute,
// judged on the token's user.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "service/database.h"
#include "service/service.h"

namespace norvale {

// Answers every request of the family, or nothing for other paths.
std::optional<ApiReply> route_shareholders(Database& db, Service::Call& call);

// ---- shared by the two files ----

namespace shareholders {

constexpr const char* kShareholders = "shareholders";
constexpr const char* kNoView = "没有查看股东信息的权限";
constexpr const char* kNoEdit = "没有管理股东档案的权限";
constexpr const char* kNoDistribute = "没有执行分红的权限";
constexpr const char* kUnknownShareholder = "股东不存在";

// Whether a shareholder of that id is stored ("" names none).
bool shareholder_known(sqlite3* db, const std::string& id);

// A money figure as the service keeps it: a JSON number, finite and sensible, rounded half up
// to the fen; nothing for anything else.
std::optional<std::int64_t> fen_of(const Json& value);
Json yuan_of(std::int64_t fen);

// A date given in a body: today's local date when absent or empty, the text when it is a
// calendar date, nothing otherwise.
std::optional<std::string> date_or_today(const Json& body, const char* key);

// A text field of a body: "" when absent or null, nothing when it is not text.
std::optional<std::string> body_text(const Json& body, const char* key);

std::optional<ApiReply> route_payouts(Database& db, Service::Call& call);

}  // namespace shareholders

}  // namespace norvale
