#pragma once
// The shared-string table of a workbook, held while its sheet is read. The
// text lives in fixed blocks and the index in a deque, so the table never
// copies itself to grow and takes no more memory than the budget it counts
// against (MAX_SHARED_STRING_BYTES).

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "infrastructure/sheets/sheet_sink.h"

namespace lumetra::sheets {

class SharedStringTable {
 public:
  // Adds to the string being built (XML text comes in pieces). Fails when the
  // string passes a cell's length or the table its budget.
  ReadOutcome append(std::string_view piece);
  // Ends the string being built and gives it the next index.
  ReadOutcome finish_string();
  // A whole string at once.
  ReadOutcome add(std::string_view text);

  std::size_t size() const { return index_.size(); }
  std::string_view operator[](std::size_t index) const;

 private:
  static constexpr std::size_t BLOCK = std::size_t{1} << 20;
  ReadOutcome new_block();

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = BLOCK;  // bytes taken in the last block (none yet: full)
  std::size_t building_ = 0;  // bytes of the string being built, at the end of the last block
  std::deque<std::uint64_t> index_;  // block << 40 | offset << 20 | length
};

}  // namespace lumetra::sheets
