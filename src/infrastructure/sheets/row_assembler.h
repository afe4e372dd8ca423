#pragma once
// Gathers the cells of one workbook row as a reader meets them and hands the
// row to the sink when it ends: cells by ascending column (a repeated column
// keeps its last value), rows in ascending order, positions inside the
// largest sheet a workbook can have, at most MAX_CELLS cells in all, and each
// row and cell within the bounds of sheet_limits.h.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/sheets/sheet_sink.h"

namespace lumetra::sheets {

class RowAssembler {
 public:
  explicit RowAssembler(SheetSink& sink) : sink_(sink) {}

  // Ends the current row and starts row `row` (from 0); rows must ascend.
  ReadOutcome begin_row(std::uint64_t row);
  // Counts one cell element against the caps (of the workbook and of its
  // row), whether or not it holds a value.
  ReadOutcome count_cell();
  // Counts one shared string against the workbook's cap only: the table is
  // read before any row, and its strings belong to no row.
  ReadOutcome count_shared_string();
  // A cell of the current row whose text lives until the row ends (shared strings).
  ReadOutcome add_stable(std::uint32_t column, std::string_view text);
  // A cell whose text the assembler copies.
  ReadOutcome add_copy(std::uint32_t column, std::string_view text);
  // Ends the current row, if any.
  void end_row();

  // The column after the last cell added in this row (for cells without a position).
  std::uint32_t next_column() const { return next_column_; }
  // The row after the last row begun (for rows without a position).
  std::uint64_t next_row() const { return has_row_ ? row_ + 1 : 0; }
  // Cells counted so far; readers add what else they hold (shared strings).
  std::uint64_t& cell_count() { return cells_counted_; }

 private:
  struct Pending {
    std::uint32_t column;
    const char* stable;  // null: the text is in scratch_
    std::uint32_t offset;
    std::uint32_t size;
  };
  ReadOutcome check_cell(std::uint32_t column, std::string_view text);

  SheetSink& sink_;
  std::vector<Pending> pending_;
  std::string scratch_;
  std::vector<SheetCell> cells_;
  std::uint64_t row_ = 0;
  bool has_row_ = false;
  bool row_open_ = false;
  std::uint32_t next_column_ = 0;
  std::uint64_t cells_counted_ = 0;
  std::uint32_t row_cells_ = 0;  // cell elements met since the row began
  std::uint64_t row_bytes_ = 0;  // text of the cells added to it
};

// Column letters of a cell reference ("AB12" -> 27); none when it has none or is out of range.
bool parse_cell_reference(std::string_view reference, std::uint32_t& column);

}  // namespace lumetra::sheets
