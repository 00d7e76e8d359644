// A generic .xlsx writer over libxlsxwriter: sheets with a title row, a header row, typed
// columns (text, money written as a number with two decimals, or plain numbers), data rows and
// optional total rows. Exports build XlsxSheets and take the bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace norvale {

// An amount of money in fen (written as yuan with two decimals).
struct Fen {
  std::int64_t value = 0;
};

// A plain number (counts, hours), shown as it is.
struct Number {
  double value = 0;
};

// Empty, text, money or a number.
using XlsxCell = std::variant<std::monostate, std::string, Fen, Number>;

struct XlsxColumn {
  enum class Kind { Text, Money, Number };
  std::string header;
  double width = 12;  // in characters
  Kind kind = Kind::Text;
};

struct XlsxSheet {
  std::string name;   // the sheet tab
  std::string title;  // first row, across all columns
  std::vector<XlsxColumn> columns;
  std::vector<std::vector<XlsxCell>> rows;
  std::vector<std::vector<XlsxCell>> totals;  // bold rows after the data (may be empty)
};

// The workbook's bytes, its sheets in order. Written through a temporary file in `temp_dir` (the
// system's temporary folder when empty), which is removed again. Throws std::runtime_error on
// failure.
std::string xlsx_bytes(const std::vector<XlsxSheet>& sheets,
                       const std::filesystem::path& temp_dir = {});
std::string xlsx_bytes(const XlsxSheet& sheet, const std::filesystem::path& temp_dir = {});

}  // namespace norvale
