#pragma once
// Reading an order export: CSV or TXT text, or the first sheet of an XLSX,
// XLSM, XLSB or XLS workbook, chosen by the file's extension.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "infrastructure/sheets/sheet_sink.h"

namespace lumetra::application {

inline constexpr std::string_view UNSUPPORTED_FILE_TEXT = "chỉ hỗ trợ file .csv, .xlsx hoặc .xls";

// Streams the table of the file to `sink`. The extension (ASCII case ignored)
// chooses the reader; a workbook whose extension is not in small letters is
// recognised by its content.
sheets::ReadOutcome read_order_rows(const std::filesystem::path& path, sheets::SheetSink& sink);

// The whole table in memory: the header row and the data rows. A workbook's
// rows span its used range (from the first to the last row and column that
// hold a value), every row as wide as the range; CSV rows keep their own lengths.
struct OrderSheet {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  std::uint64_t unreadable_rows = 0;  // CSV records dropped for not being UTF-8
};

// Refuses a used range of more than MAX_CELLS cells, as the grid would not fit in memory.
std::expected<OrderSheet, std::string> read_order_file(const std::filesystem::path& path);

}  // namespace lumetra::application
