#include "infrastructure/sheets/row_assembler.h"

#include <algorithm>

#include "infrastructure/sheets/cell_text.h"

namespace lumetra::sheets {

ReadOutcome RowAssembler::begin_row(std::uint64_t row) {
  end_row();
  if (sink_.stopped()) return std::unexpected(std::string(STOPPED_TEXT));
  if (row >= MAX_SHEET_ROWS) {
    return std::unexpected(std::string("dòng nằm ngoài giới hạn của bảng tính"));
  }
  if (has_row_ && row <= row_) {
    return std::unexpected(std::string("các dòng của sheet không theo thứ tự tăng dần"));
  }
  row_ = row;
  has_row_ = true;
  row_open_ = true;
  next_column_ = 0;
  row_cells_ = 0;
  row_bytes_ = 0;
  return {};
}

ReadOutcome RowAssembler::count_shared_string() {
  if (++cells_counted_ > MAX_CELLS) {
    return std::unexpected("sheet có quá nhiều ô (hơn " + std::to_string(MAX_CELLS) +
                           " ô), không đọc tiếp");
  }
  return {};
}

ReadOutcome RowAssembler::count_cell() {
  if (auto counted = count_shared_string(); !counted) return counted;
  if (++row_cells_ > MAX_ROW_CELLS) return std::unexpected(std::string(ROW_TOO_WIDE_TEXT));
  return {};
}

ReadOutcome RowAssembler::check_cell(std::uint32_t column, std::string_view text) {
  if (column >= MAX_SHEET_COLUMNS) {
    return std::unexpected(std::string("ô nằm ngoài giới hạn cột của bảng tính"));
  }
  if (!fits_in_cell(text)) return std::unexpected(std::string(CELL_TOO_LONG_TEXT));
  if (!row_open_) {
    // A cell outside any row element belongs to the row after the last one.
    std::uint32_t counted = row_cells_;
    if (auto begun = begin_row(next_row()); !begun) return begun;
    row_cells_ = counted;
  }
  // Shared strings cost the row nothing to hold, but whoever takes the row
  // reads them all (the header row is normalised cell by cell).
  row_bytes_ += text.size();
  if (row_bytes_ > MAX_ROW_BYTES) return std::unexpected(std::string(ROW_TOO_LONG_TEXT));
  next_column_ = column + 1;
  return {};
}

ReadOutcome RowAssembler::add_stable(std::uint32_t column, std::string_view text) {
  if (auto checked = check_cell(column, text); !checked) return checked;
  pending_.push_back({column, text.data(), 0, static_cast<std::uint32_t>(text.size())});
  return {};
}

ReadOutcome RowAssembler::add_copy(std::uint32_t column, std::string_view text) {
  if (auto checked = check_cell(column, text); !checked) return checked;
  pending_.push_back({column, nullptr, static_cast<std::uint32_t>(scratch_.size()),
                      static_cast<std::uint32_t>(text.size())});
  scratch_.append(text);
  return {};
}

void RowAssembler::end_row() {
  if (!row_open_) return;
  row_open_ = false;
  row_cells_ = 0;
  if (pending_.empty()) return;
  // Writers put cells in column order; sort only when one did not.
  if (!std::ranges::is_sorted(pending_, {}, &Pending::column)) {
    std::ranges::stable_sort(pending_, {}, &Pending::column);
  }
  cells_.clear();
  for (const Pending& cell : pending_) {
    std::string_view text = cell.stable ? std::string_view(cell.stable, cell.size)
                                        : std::string_view(scratch_).substr(cell.offset, cell.size);
    if (!cells_.empty() && cells_.back().column == cell.column) {
      cells_.back().text = text;
    } else {
      cells_.push_back({cell.column, text});
    }
  }
  sink_.on_row(row_, cells_);
  pending_.clear();
  scratch_.clear();
}

bool parse_cell_reference(std::string_view reference, std::uint32_t& column) {
  std::uint32_t value = 0;
  std::size_t i = 0;
  for (; i < reference.size(); ++i) {
    char c = reference[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    value = value * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    if (value > MAX_SHEET_COLUMNS) return false;
  }
  if (i == 0) return false;
  column = value - 1;
  return true;
}

}  // namespace lumetra::sheets
