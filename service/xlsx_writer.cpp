/*
 * Builds .xlsx workbooks in memory by writing them through libxlsxwriter to a temporary file and
 * reading that file back as bytes. book_bytes creates the file, runs write_sheet for each sheet,
 * closes the workbook to flush it, then reads the result; TempFile deletes the file on every exit
 * path. Each sheet gets a title row, a header row frozen under it, then data rows and bold total
 * rows. Any libxlsxwriter error becomes a std::runtime_error through check.
 */
#include "service/xlsx_writer.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace norvale {

namespace {

// Excel keeps at most this many characters in a cell; longer texts are cut at a character
// boundary (UTF-8).
constexpr size_t kMaxCellBytes = 32767;

// Cuts by bytes, backing up over UTF-8 continuation bytes (10xxxxxx) so no character is split; if
// text[32767] is a continuation byte, its whole character is dropped.
std::string cell_text(const std::string& text) {
  if (text.size() <= kMaxCellBytes) return text;
  size_t end = kMaxCellBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Turns any libxlsxwriter status other than success into a runtime_error naming the step and the
// library's message.
void check(lxw_error error, const char* what) {
  if (error != LXW_NO_ERROR) {
    throw std::runtime_error(std::string("生成表格失败（") + what + "）: " + lxw_strerror(error));
  }
}

// Removes the temporary file however the export ends.
struct TempFile {
  std::filesystem::path path;
  // Removal errors are swallowed through the error_code, so the destructor never throws.
  ~TempFile() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove(path, ec);
  }
};

TempFile make_temp_file(const std::filesystem::path& dir) {
  std::filesystem::path base = dir.empty() ? std::filesystem::temp_directory_path() : dir;
  std::string pattern = (base / "norvale-export-XXXXXX.xlsx").string();
  // The suffix length 5 keeps ".xlsx" while mkstemps fills in the XXXXXX part.
  int fd = mkstemps(pattern.data(), 5);
  if (fd < 0) throw std::runtime_error("无法创建临时文件: " + base.string());
  ::close(fd);
  return TempFile{pattern};
}

void write_sheet(lxw_workbook* book, const XlsxSheet& sheet) {
  lxw_worksheet* ws =
      workbook_add_worksheet(book, sheet.name.empty() ? nullptr : sheet.name.c_str());
  if (!ws) throw std::runtime_error("生成表格失败（工作表名称不正确）");

  // Formats belong to the workbook, so each sheet adds its own set.
  lxw_format* title = workbook_add_format(book);
  format_set_bold(title);
  format_set_font_size(title, 14);
  format_set_align(title, LXW_ALIGN_CENTER);
  format_set_align(title, LXW_ALIGN_VERTICAL_CENTER);
  lxw_format* header = workbook_add_format(book);
  format_set_bold(header);
  format_set_border(header, LXW_BORDER_THIN);
  format_set_bg_color(header, 0xEEF2F7);
  lxw_format* money = workbook_add_format(book);
  format_set_num_format(money, "#,##0.00");
  lxw_format* total_text = workbook_add_format(book);
  format_set_bold(total_text);
  lxw_format* total_money = workbook_add_format(book);
  format_set_bold(total_money);
  format_set_num_format(total_money, "#,##0.00");

  const size_t columns = sheet.columns.size();
  // With no columns, last_col below would wrap around.
  if (columns == 0) throw std::runtime_error("生成表格失败（没有列）");
  const auto last_col = static_cast<lxw_col_t>(columns - 1);
  for (size_t c = 0; c < columns; ++c) {
    check(worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                               sheet.columns[c].width, nullptr),
          "列宽");
  }

  lxw_row_t row = 0;
  // Merging needs at least two cells, so a single column gets a plain cell.
  if (columns > 1) {
    check(worksheet_merge_range(ws, row, 0, row, last_col, cell_text(sheet.title).c_str(), title),
          "标题");
  } else {
    check(worksheet_write_string(ws, row, 0, cell_text(sheet.title).c_str(), title), "标题");
  }
  check(worksheet_set_row(ws, row, 24, nullptr), "标题");
  ++row;
  for (size_t c = 0; c < columns; ++c) {
    check(worksheet_write_string(ws, row, static_cast<lxw_col_t>(c),
                                 cell_text(sheet.columns[c].header).c_str(), header),
          "表头");
  }
  ++row;
  // Freezes above the first data row, keeping title and header in view while scrolling.
  worksheet_freeze_panes(ws, row, 0);

  auto write_rows = [&](const std::vector<std::vector<XlsxCell>>& rows, lxw_format* text_format,
                        lxw_format* money_format) {
    for (const auto& cells : rows) {
      // Cells past the last column are ignored; empty variants and empty strings leave the cell
      // blank.
      for (size_t c = 0; c < cells.size() && c < columns; ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        if (const auto* text = std::get_if<std::string>(&cells[c])) {
          if (!text->empty()) {
            check(worksheet_write_string(ws, row, col, cell_text(*text).c_str(), text_format),
                  "单元格");
          }
        } else if (const auto* fen = std::get_if<Fen>(&cells[c])) {
          // Fen 12345 becomes 123.45, shown as "123.45" by the money format.
          check(worksheet_write_number(ws, row, col, static_cast<double>(fen->value) / 100.0,
                                       money_format),
                "金额");
        } else if (const auto* number = std::get_if<Number>(&cells[c])) {
          check(worksheet_write_number(ws, row, col, number->value, text_format), "数值");
        }
      }
      // row is shared across both calls, so totals start right after the data.
      ++row;
    }
  };
  write_rows(sheet.rows, nullptr, money);
  write_rows(sheet.totals, total_text, total_money);
}

std::string book_bytes(const std::vector<const XlsxSheet*>& sheets,
                       const std::filesystem::path& temp_dir) {
  if (sheets.empty()) throw std::runtime_error("生成表格失败（没有工作表）");
  TempFile file = make_temp_file(temp_dir);
  std::string tmpdir = file.path.parent_path().string();
  lxw_workbook_options options{};
  // libxlsxwriter's own scratch files go beside the output; the string outlives the workbook.
  options.tmpdir = tmpdir.data();
  lxw_workbook* book = workbook_new_opt(file.path.c_str(), &options);
  if (!book) throw std::runtime_error("生成表格失败（无法创建工作簿）");
  try {
    for (const XlsxSheet* sheet : sheets) write_sheet(book, *sheet);
  } catch (...) {
    // Closing frees the workbook on failure; TempFile then deletes the partial file.
    workbook_close(book);
    throw;
  }
  // The file is only complete once the workbook is closed.
  check(workbook_close(book), "保存");

  std::ifstream in(file.path, std::ios::binary);
  if (!in) throw std::runtime_error("生成表格失败（无法读取临时文件）");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

std::string xlsx_bytes(const XlsxSheet& sheet, const std::filesystem::path& temp_dir) {
  return book_bytes({&sheet}, temp_dir);
}

std::string xlsx_bytes(const std::vector<XlsxSheet>& sheets,
                       const std::filesystem::path& temp_dir) {
  std::vector<const XlsxSheet*> pointers;
  // The pointers refer to the caller's vector and are used only within this call; an empty vector
  // throws in book_bytes.
  for (const auto& sheet : sheets) pointers.push_back(&sheet);
  return book_bytes(pointers, temp_dir);
}

}  // namespace norvale
