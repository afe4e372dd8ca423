#pragma once
// The first sheet of a workbook, streamed row by row (see sheet_sink.h).
// XLSX and XLSM are read with libzip and expat, XLSB with libzip and our own
// reader of its binary records, XLS with our own reader of its compound file
// and BIFF8 records. Each fails with a text for
// the user; a workbook without sheets fails with "file không có sheet nào".

#include <filesystem>

#include "infrastructure/sheets/sheet_sink.h"

namespace lumetra::sheets {

enum class WorkbookFormat { Xlsx, Xlsb, Xls };

ReadOutcome read_xlsx(const std::filesystem::path& path, SheetSink& sink);
ReadOutcome read_xlsb(const std::filesystem::path& path, SheetSink& sink);
ReadOutcome read_xls(const std::filesystem::path& path, SheetSink& sink);

ReadOutcome read_workbook(const std::filesystem::path& path, WorkbookFormat format,
                          SheetSink& sink);

// The format that the file's content shows (an XLS compound file, or a ZIP
// package with an XML or a binary workbook part), or a text saying why none.
std::expected<WorkbookFormat, std::string> sniff_workbook_format(const std::filesystem::path& path);

// True when the file starts like an Excel 2.x to 4.x workbook.
bool is_early_excel(std::string_view first_bytes);

inline constexpr std::string_view NO_SHEET_TEXT = "file không có sheet nào";

}  // namespace lumetra::sheets
