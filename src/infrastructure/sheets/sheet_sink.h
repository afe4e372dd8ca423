#pragma once
// What every order-file reader hands on: the rows of one table, streamed one
// at a time, so that a file of any length never sits in memory as a grid.
// Readers refuse files that would take unbounded work or memory (sheet_limits.h).

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "infrastructure/sheets/sheet_limits.h"

namespace lumetra::sheets {

// One cell of a row. `column` counts from 0 (column A, or the first CSV field);
// the text lives until the row callback returns.
struct SheetCell {
  std::uint32_t column = 0;
  std::string_view text;
};

// Receives the rows of a table in order.
class SheetSink {
 public:
  virtual ~SheetSink() = default;
  // A row number counts from 0. A workbook reports only the rows that hold a
  // value, with only their cells that hold one, by ascending column; the rows
  // between two reported numbers are blank. A CSV reports every record with
  // all its fields, numbered without gaps.
  virtual void on_row(std::uint64_t row, std::span<const SheetCell> cells) = 0;
  // A CSV record after the first that is not valid UTF-8; it is not numbered.
  virtual void on_unreadable_record() {}
  // True once the sink can take no more rows (it failed on its own account);
  // the reader then stops with STOPPED_TEXT and the sink says why.
  virtual bool stopped() const { return false; }
};

inline constexpr std::string_view STOPPED_TEXT = "đã dừng đọc file";

// Success, or a text for the user saying why the file cannot be read.
using ReadOutcome = std::expected<void, std::string>;

}  // namespace lumetra::sheets
