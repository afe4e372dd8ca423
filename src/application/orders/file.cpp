/*
 * Picks a reader for an order export from the extension of its name, then either streams the rows
 * to a sink or gathers them into a table of headers and data rows. read_order_rows hands the
 * caller's sink straight to the reader, while read_order_file sends a SheetCollector down that
 * same path and lays the table out once reading has ended. Both begin with choose_reader, so an
 * unsupported extension is refused before a reader is called. Failures come back as text in the
 * std::expected.
 */
#include "application/orders/file.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "infrastructure/sheets/csv_reader.h"
#include "infrastructure/sheets/workbook_readers.h"

namespace lumetra::application {
namespace {

std::unexpected<std::string> unsupported() {
  return std::unexpected(std::string(UNSUPPORTED_FILE_TEXT));
}

// Gathers the reported rows with their positions, to lay them out as a grid at the end.
class SheetCollector : public sheets::SheetSink {
 public:
  // The flag matters only in finish: true pads the rows to a rectangle, false keeps each row's
  // cells as reported.
  explicit SheetCollector(bool workbook) : workbook_(workbook) {}

  void on_row(std::uint64_t row, std::span<const sheets::SheetCell> cells) override {
    Row& out = rows_.emplace_back();
    out.number = row;
    for (const auto& cell : cells) {
      out.cells.push_back({cell.column, std::string(cell.text)});
      // The two bounds form a half-open range over all rows so far: cells in columns 2 and 5 give
      // 2 and 6, so a width of 4.
      first_column_ = std::min(first_column_, cell.column);
      end_column_ = std::max(end_column_, cell.column + 1);
    }
  }
  void on_unreadable_record() override { ++unreadable_; }

  std::expected<OrderSheet, std::string> finish() && {
    OrderSheet sheet;
    sheet.unreadable_rows = unreadable_;
    // A table without rows is an empty result, not an error; the code below needs at least one row
    // for front() and back().
    if (rows_.empty()) return sheet;
    if (!workbook_) {
      sheet.headers = texts_of(rows_.front());
      for (std::size_t i = 1; i < rows_.size(); ++i) sheet.rows.push_back(texts_of(rows_[i]));
      return sheet;
    }
    std::uint64_t width = end_column_ - first_column_;
    // Relies on rows arriving in ascending order: first row 3 and last row 5 give a height of 3.
    // The size is checked before the grid is built, because a few distant cells can span a huge
    // range.
    std::uint64_t height = rows_.back().number - rows_.front().number + 1;
    if (width * height > sheets::MAX_CELLS) {
      return std::unexpected("vùng dữ liệu của sheet quá lớn (hơn " +
                             std::to_string(sheets::MAX_CELLS) + " ô)");
    }
    std::uint64_t next = rows_.front().number;
    for (const Row& row : rows_) {
      // Restores the blank rows the reader left out: after row 3 next is 4, so row 5 gets one
      // blank row before it.
      for (; next < row.number; ++next) sheet.rows.emplace_back(width);
      std::vector<std::string> grid(width);
      for (auto& [column, text] : row.cells) grid[column - first_column_] = std::move(text);
      sheet.rows.push_back(std::move(grid));
      ++next;
    }
    sheet.headers = std::move(sheet.rows.front());
    sheet.rows.erase(sheet.rows.begin());
    return sheet;
  }

 private:
  struct Row {
    std::uint64_t number = 0;
    std::vector<std::pair<std::uint32_t, std::string>> cells;
  };
  static std::vector<std::string> texts_of(const Row& row) {
    std::vector<std::string> texts;
    for (const auto& [column, text] : row.cells) texts.push_back(text);
    return texts;
  }

  bool workbook_;
  std::vector<Row> rows_;
  // Starts at the largest value so that the first cell's column replaces it.
  std::uint32_t first_column_ = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t end_column_ = 0;
  std::uint64_t unreadable_ = 0;
};

enum class FileKind { Csv, Workbook };

struct Choice {
  FileKind kind;
  std::optional<sheets::WorkbookFormat> format;  // none: recognise it from the content
};

std::expected<Choice, std::string> choose_reader(const std::filesystem::path& path) {
  std::string name = path.filename().native();
  auto dot = name.rfind('.');
  // A name whose only dot comes first, such as .csv, counts as having no extension.
  if (dot == std::string::npos || dot == 0) return unsupported();
  std::string written = name.substr(dot + 1);
  std::string lower = written;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Decided before the letter case is compared, so .CSV is read as text without any look at its
  // content.
  if (lower == "csv" || lower == "txt") return Choice{FileKind::Csv, std::nullopt};
  std::optional<sheets::WorkbookFormat> format;
  if (lower == "xlsx" || lower == "xlsm") {
    format = sheets::WorkbookFormat::Xlsx;
  } else if (lower == "xlsb") {
    format = sheets::WorkbookFormat::Xlsb;
  } else if (lower == "xls") {
    format = sheets::WorkbookFormat::Xls;
  } else {
    return unsupported();
  }
  // For .XLSX the written form differs from xlsx, so the format is cleared and read_order_rows
  // sniffs it.
  if (written != lower) format.reset();
  return Choice{FileKind::Workbook, format};
}

}  // namespace

sheets::ReadOutcome read_order_rows(const std::filesystem::path& path, sheets::SheetSink& sink) {
  auto choice = choose_reader(path);
  if (!choice) return std::unexpected(std::move(choice).error());
  if (choice->kind == FileKind::Csv) return sheets::read_csv(path, sink);
  auto format = choice->format;
  if (!format) {
    auto sniffed = sheets::sniff_workbook_format(path);
    if (!sniffed) return std::unexpected(std::move(sniffed).error());
    format = *sniffed;
  }
  return sheets::read_workbook(path, *format, sink);
}

std::expected<OrderSheet, std::string> read_order_file(const std::filesystem::path& path) {
  auto choice = choose_reader(path);
  if (!choice) return std::unexpected(std::move(choice).error());
  SheetCollector collector(choice->kind == FileKind::Workbook);
  if (auto read = read_order_rows(path, collector); !read) {
    return std::unexpected(std::move(read).error());
  }
  return std::move(collector).finish();
}

}  // namespace lumetra::application
