#pragma once
// The bounds every order-file reader holds to, in one place so that all
// formats refuse the same things. Most come from what spreadsheet programs
// themselves allow, so that no file they write is ever refused; the rest are
// far above what a real export needs and exist to keep a hostile file from
// taking unbounded memory or time. Together they keep an import within a
// small, fixed amount of memory whatever the file holds.

#include <cstdint>
#include <string_view>

namespace lumetra::sheets {

// The largest sheet a spreadsheet program has: rows 1 to 1,048,576, columns A to XFD.
inline constexpr std::uint64_t MAX_SHEET_ROWS = 1'048'576;
inline constexpr std::uint32_t MAX_SHEET_COLUMNS = 16'384;

// A cell holds at most 32,767 characters in a spreadsheet program. Counted
// here in Unicode characters, which are never more than the program's own
// count in UTF-16 units, so a cell it wrote always fits.
inline constexpr std::uint32_t MAX_CELL_CHARS = 32'767;
// The most UTF-8 bytes such a cell can take (four per character).
inline constexpr std::uint32_t MAX_CELL_BYTES = 4 * MAX_CELL_CHARS;

// A row (or CSV record) has at most as many cells as a sheet has columns;
// every cell element counts, with or without a value, so a row that names
// the same column again and again is bounded too.
inline constexpr std::uint32_t MAX_ROW_CELLS = MAX_SHEET_COLUMNS;
// The text of one row or CSV record, all its cells together. A marketplace
// export row is a few kilobytes; this keeps one row from filling memory.
inline constexpr std::uint64_t MAX_ROW_BYTES = std::uint64_t{16} << 20;

// A compressed workbook may expand to at most this many bytes, all its parts together.
inline constexpr std::uint64_t MAX_EXPANDED_BYTES = std::uint64_t{512} << 20;
// A workbook may hold at most this many cells (shared strings included).
inline constexpr std::uint64_t MAX_CELLS = 20'000'000;
// The shared-string table of a workbook, its text and 8 bytes of index per
// string: the table stays in memory while the sheet is read. A marketplace
// export of 100,000 lines takes about 6 MiB of it, so a full sheet of such
// lines still fits.
inline constexpr std::uint64_t MAX_SHARED_STRING_BYTES = std::uint64_t{64} << 20;

// The relationships one part of a package lists (its sheets, its styles and
// the like): a workbook of as many sheets as any program allows has fewer.
inline constexpr std::uint32_t MAX_RELATIONSHIPS = 65'536;

// How deep elements of a workbook's XML part may nest. Workbook parts nest
// fewer than ten levels; XML parsers commonly stop at 256 as well.
inline constexpr std::uint32_t MAX_XML_DEPTH = 256;
// One piece of XML markup (a tag with its attributes, a comment): workbook
// parts hold them at a few kilobytes. The parser keeps one whole in memory
// and scans it again each time more of the part arrives, so a long one costs
// time as the square of its length.
inline constexpr std::uint64_t MAX_XML_TOKEN_BYTES = std::uint64_t{1} << 20;

// What the user reads when a file passes one of the bounds.
inline constexpr std::string_view CELL_TOO_LONG_TEXT =
    "file có ô dài hơn 32.767 ký tự, vượt giới hạn của bảng tính";
inline constexpr std::string_view ROW_TOO_WIDE_TEXT =
    "file có dòng quá nhiều ô (hơn 16.384 ô), vượt giới hạn của bảng tính";
inline constexpr std::string_view ROW_TOO_LONG_TEXT = "file có dòng dài hơn 16 MiB, không đọc tiếp";
inline constexpr std::string_view SHARED_STRINGS_TOO_LARGE_TEXT =
    "bảng chuỗi dùng chung của file lớn hơn 64 MiB, không đọc tiếp";
inline constexpr std::string_view XML_TOO_DEEP_TEXT =
    "file có thẻ XML lồng nhau sâu hơn 256 mức, không đọc tiếp";
inline constexpr std::string_view RELATIONSHIPS_TOO_MANY_TEXT =
    "file có hơn 65.536 quan hệ giữa các phần, không đọc tiếp";
inline constexpr std::string_view XML_TOKEN_TOO_LONG_TEXT =
    "file có một thẻ hoặc chú thích XML dài hơn 1 MiB, không đọc tiếp";

}  // namespace lumetra::sheets
