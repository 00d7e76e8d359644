// A generic .xlsx writer over libxlsxwriter: one sheet with a title row, a header row, typed
// columns (text, or money written as a number with two decimals), data rows and optional
// total rows. Exports build an XlsxSheet and take the bytes.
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

// Empty, text, or money.
using XlsxCell = std::variant<std::monostate, std::string, Fen>;

struct XlsxColumn {
  enum class Kind { Text, Money };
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

// The workbook's bytes. Written through a temporary file in `temp_dir` (the system's temporary
// folder when empty), which is removed again. Throws std::runtime_error on failure.
std::string xlsx_bytes(const XlsxSheet& sheet, const std::filesystem::path& temp_dir = {});

}  // namespace norvale
