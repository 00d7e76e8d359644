// Calendar dates and money amounts as the ledger writes them: dates are local YYYY-MM-DD text,
// amounts are yuan with at most two decimals, computed in integer fen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace norvale {

// A real calendar date written exactly YYYY-MM-DD (leap years included).
bool is_calendar_date(const std::string& text);
// The date after a valid YYYY-MM-DD date.
std::string next_date(const std::string& date);
// A month written YYYY-MM or YYYY-M (month 1 to 12), as YYYY-MM; nothing for anything else.
std::optional<std::string> month_text(const std::string& text);
// The number of days of a month written YYYY-MM (leap years included).
int days_in_month(const std::string& month);

// The amount in fen when it has at most two decimals (and is small enough to count in fen).
std::optional<std::int64_t> exact_fen(double yuan);
// The amount in fen, rounded half up on its decimal value (1.005 → 101 fen); nothing for an
// amount that is not finite or too large to count in fen.
std::optional<std::int64_t> rounded_fen(double yuan);

}  // namespace norvale
