// XLS through FreeXL. FreeXL hands dates and times over as texts; they are
// turned back into the serial numbers that the sheet stores, counted from the
// workbook's own epoch.

#include <fmt/format.h>
#include <freexl.h>

#include <charconv>
#include <chrono>
#include <optional>
#include <vector>

#include "infrastructure/sheets/cell_text.h"
#include "infrastructure/sheets/workbook_readers.h"

namespace lumetra::sheets {
namespace {

// FreeXL holds about 16 bytes for every cell of a sheet's claimed grid (of
// every sheet, not only the first), so XLS grids get a cap of their own that
// keeps the whole import well under 256 MB.
constexpr std::uint64_t MAX_XLS_GRID_CELLS = 8'000'000;

class Handle {
 public:
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (handle_) freexl_close(handle_);
  }
  const void** out() { return &handle_; }
  const void* get() const { return handle_; }

 private:
  const void* handle_ = nullptr;
};

std::string freexl_failure(int code) {
  switch (code) {
    case FREEXL_FILE_NOT_FOUND:
      return "không mở được file";
    case FREEXL_INSUFFICIENT_MEMORY:
      return "không đủ bộ nhớ để đọc file";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
      return "file không phải bảng tính XLS hợp lệ";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
      return "file XLS không có workbook";
    case FREEXL_CRAFTED_FILE:
      return "file XLS bị hỏng nặng hoặc cố ý làm sai";
    default:
      return fmt::format("file XLS bị hỏng (mã lỗi FreeXL {})", code);
  }
}

bool read_int(std::string_view text, std::size_t at, std::size_t length, int& out) {
  if (at + length > text.size()) return false;
  auto result = std::from_chars(text.data() + at, text.data() + at + length, out);
  return result.ec == std::errc() && result.ptr == text.data() + at + length;
}

// Days of a calendar date from the workbook's epoch, as a spreadsheet counts
// them: in the 1900 system day 1 is 1900-01-01 and the day 60 (a 29 February
// 1900 that never was) is kept, so later dates count from 1899-12-30.
std::optional<double> date_serial(std::string_view text, bool epoch_1904) {
  int year = 0, month = 0, day = 0;
  if (!read_int(text, 0, 4, year) || !read_int(text, 5, 2, month) || !read_int(text, 8, 2, day)) {
    return std::nullopt;
  }
  using namespace std::chrono;
  year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                      std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return std::nullopt;
  sys_days days(date);
  if (epoch_1904) return double((days - sys_days(1904y / January / 1)).count());
  if (days < sys_days(1900y / March / 1))
    return double((days - sys_days(1899y / December / 31)).count());
  return double((days - sys_days(1899y / December / 30)).count());
}

std::optional<double> time_fraction(std::string_view text) {
  int hours = 0, minutes = 0, seconds = 0;
  if (!read_int(text, 0, 2, hours) || !read_int(text, 3, 2, minutes) ||
      !read_int(text, 6, 2, seconds)) {
    return std::nullopt;
  }
  return (hours * 3600.0 + minutes * 60.0 + seconds) / 86400.0;
}

}  // namespace

ReadOutcome read_xls(const std::filesystem::path& path, SheetSink& sink) {
  // FreeXL keeps every sheet as a full grid of the size its header claims, so
  // the claims are checked before the cells are loaded.
  {
    Handle info;
    if (int rc = freexl_open_info(path.c_str(), info.out()); rc != FREEXL_OK) {
      return std::unexpected(freexl_failure(rc));
    }
    unsigned int sheet_count = 0;
    if (freexl_get_info(info.get(), FREEXL_BIFF_SHEET_COUNT, &sheet_count) != FREEXL_OK ||
        sheet_count == 0) {
      return std::unexpected(std::string(NO_SHEET_TEXT));
    }
    std::uint64_t cells = 0;
    for (unsigned int i = 0; i < sheet_count; ++i) {
      unsigned int rows = 0;
      unsigned short columns = 0;
      if (freexl_select_active_worksheet(info.get(), static_cast<unsigned short>(i)) != FREEXL_OK ||
          freexl_worksheet_dimensions(info.get(), &rows, &columns) != FREEXL_OK) {
        continue;
      }
      cells += std::uint64_t{rows} * columns;
    }
    if (cells > MAX_XLS_GRID_CELLS) {
      return std::unexpected(
          fmt::format("sheet có quá nhiều ô (hơn {} ô), không đọc tiếp", MAX_XLS_GRID_CELLS));
    }
  }

  Handle workbook;
  if (int rc = freexl_open(path.c_str(), workbook.out()); rc != FREEXL_OK) {
    return std::unexpected(freexl_failure(rc));
  }
  unsigned int date_mode = FREEXL_BIFF_DATEMODE_1900;
  freexl_get_info(workbook.get(), FREEXL_BIFF_DATEMODE, &date_mode);
  bool epoch_1904 = date_mode == FREEXL_BIFF_DATEMODE_1904;
  if (int rc = freexl_select_active_worksheet(workbook.get(), 0); rc != FREEXL_OK) {
    return std::unexpected(freexl_failure(rc));
  }
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (int rc = freexl_worksheet_dimensions(workbook.get(), &rows, &columns); rc != FREEXL_OK) {
    return std::unexpected(freexl_failure(rc));
  }

  std::vector<std::string> texts(columns);
  std::vector<SheetCell> cells;
  for (unsigned int row = 0; row < rows; ++row) {
    cells.clear();
    for (unsigned short column = 0; column < columns; ++column) {
      FreeXL_CellValue value;
      if (freexl_get_cell_value(workbook.get(), row, column, &value) != FREEXL_OK) continue;
      std::string& text = texts[column];
      text.clear();
      switch (value.type) {
        case FREEXL_CELL_INT:
          text = std::to_string(value.value.int_value);
          break;
        case FREEXL_CELL_DOUBLE:
          append_number_text(text, value.value.double_value);
          break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
          text = value.value.text_value ? value.value.text_value : "";
          break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME: {
          std::string_view stored = value.value.text_value ? value.value.text_value : "";
          std::optional<double> serial;
          if (value.type == FREEXL_CELL_TIME) {
            serial = time_fraction(stored);
          } else {
            serial = date_serial(stored, epoch_1904);
            if (serial && value.type == FREEXL_CELL_DATETIME) {
              auto fraction =
                  time_fraction(stored.substr(std::min<std::size_t>(11, stored.size())));
              serial = fraction ? std::optional(*serial + *fraction) : std::nullopt;
            }
          }
          if (serial) {
            append_number_text(text, *serial);
          } else {
            text = stored;
          }
          break;
        }
        default:
          continue;  // an empty cell
      }
      cells.push_back({column, text});
    }
    if (!cells.empty()) sink.on_row(row, cells);
  }
  return {};
}

}  // namespace lumetra::sheets
