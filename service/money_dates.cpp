/*
 * Parses and writes ledger dates and months by fixed character positions, and converts yuan
 * doubles to integer fen, either exactly or rounded on the decimal text. The public date helpers
 * check the shape of the text before reading digits. next_date expects a date that
 * is_calendar_date already accepted.
 */
#include "service/money_dates.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace norvale {

namespace {

// Fen beyond this are not counted exactly by a double (2^53).
constexpr double kMaxFen = 9007199254740992.0;

bool leap_year(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12; callers check it before indexing.
int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year) ? 29 : days[month - 1];
}

// Reads without bounds checks, so each caller checks the text's length first.
bool digits(const std::string& text, size_t from, size_t count, int& value) {
  value = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

bool is_calendar_date(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int year = 0, month = 0, day = 0;
  if (!digits(text, 0, 4, year) || !digits(text, 5, 2, month) || !digits(text, 8, 2, day)) {
    return false;
  }
  // Year 0000 is refused, and the day limit allows February 29 only in leap years.
  return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

std::string next_date(const std::string& date) {
  int year = 0, month = 0, day = 0;
  digits(date, 0, 4, year);
  digits(date, 5, 2, month);
  digits(date, 8, 2, day);
  // The last day of December rolls over to January 1 of the next year.
  if (++day > days_in_month(year, month)) {
    day = 1;
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
  return buffer;
}

std::optional<std::string> month_text(const std::string& text) {
  if (text.size() < 6 || text.size() > 7 || text[4] != '-') return std::nullopt;
  int year = 0, month = 0;
  // The month part is one or two digits, so a single digit such as 3 comes back as 03.
  if (!digits(text, 0, 4, year) || !digits(text, 5, text.size() - 5, month)) return std::nullopt;
  if (year < 1 || month < 1 || month > 12) return std::nullopt;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d", year, month);
  return std::string(buffer);
}

int days_in_month(const std::string& month) {
  int year = 0, number = 0;
  if (month.size() != 7 || !digits(month, 0, 4, year) || !digits(month, 5, 2, number) ||
      number < 1 || number > 12) {
    // Only the seven-character form counts here; anything else gives 0.
    return 0;
  }
  return days_in_month(year, number);
}

std::optional<std::int64_t> exact_fen(double yuan) {
  if (!std::isfinite(yuan)) return std::nullopt;
  double scaled = yuan * 100.0;
  // Beyond 2^53 fen, neighbouring fen are no longer distinct doubles.
  if (std::fabs(scaled) >= kMaxFen) return std::nullopt;
  // An amount such as 1.005 scales to just under 100.5 and rounds to 100, and 1.00 differs from
  // it, so it is not exact.
  std::int64_t fen = std::llround(scaled);
  // Both sides are the double nearest to their decimal value: equal exactly when the amount
  // is a whole number of fen.
  if (static_cast<double>(fen) / 100.0 != yuan) return std::nullopt;
  return fen;
}

std::optional<std::int64_t> rounded_fen(double yuan) {
  if (auto fen = exact_fen(yuan)) return fen;
  if (!std::isfinite(yuan) || std::fabs(yuan * 100.0) >= kMaxFen) return std::nullopt;
  // The shortest decimal text that reads back as this double, rounded half up (away from
  // zero) at the second decimal.
  char buffer[64];
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(yuan), std::chars_format::fixed);
  if (result.ec != std::errc()) return std::nullopt;
  std::string text(buffer, result.ptr);
  size_t point = text.find('.');
  std::string whole = point == std::string::npos ? text : text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  // Padding to three decimals makes the indexes below valid: 7 becomes 7.000 and 0.5 becomes
  // 0.500.
  fraction.resize(std::max<size_t>(fraction.size(), 3), '0');
  std::int64_t fen = 0;
  for (char c : whole) fen = fen * 10 + (c - '0');
  fen = fen * 100 + (fraction[0] - '0') * 10 + (fraction[1] - '0');
  // The third decimal alone decides, so 1.005 gives 100 fen plus one, 101, and later digits are
  // ignored.
  if (fraction[2] >= '5') ++fen;
  // Rounding is done on the absolute value and the sign restored afterwards, so -1.005 gives -101.
  return yuan < 0 ? -fen : fen;
}

}  // namespace norvale
