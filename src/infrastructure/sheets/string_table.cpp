#include "infrastructure/sheets/string_table.h"

#include <cstring>

#include "infrastructure/sheets/cell_text.h"

namespace lumetra::sheets {

static_assert(MAX_CELL_BYTES < (std::size_t{1} << 20), "a string's length takes 20 bits");

ReadOutcome SharedStringTable::new_block() {
  std::uint64_t held = (blocks_.size() + 1) * std::uint64_t{BLOCK} + index_.size() * 8;
  if (held > MAX_SHARED_STRING_BYTES) {
    return std::unexpected(std::string(SHARED_STRINGS_TOO_LARGE_TEXT));
  }
  auto block = std::make_unique_for_overwrite<char[]>(BLOCK);
  // The string being built moves along: a string never spans two blocks.
  if (building_ > 0) std::memcpy(block.get(), blocks_.back().get() + used_ - building_, building_);
  blocks_.push_back(std::move(block));
  used_ = building_;
  return {};
}

ReadOutcome SharedStringTable::append(std::string_view piece) {
  if (piece.empty()) return {};
  if (building_ + piece.size() > MAX_CELL_BYTES) {
    return std::unexpected(std::string(CELL_TOO_LONG_TEXT));
  }
  if (used_ + piece.size() > BLOCK) {
    if (auto made = new_block(); !made) return made;
  }
  std::memcpy(blocks_.back().get() + used_, piece.data(), piece.size());
  used_ += piece.size();
  building_ += piece.size();
  return {};
}

ReadOutcome SharedStringTable::finish_string() {
  if (blocks_.empty()) {
    if (auto made = new_block(); !made) return made;
  }
  std::string_view text(blocks_.back().get() + used_ - building_, building_);
  building_ = 0;
  if (!fits_in_cell(text)) return std::unexpected(std::string(CELL_TOO_LONG_TEXT));
  if ((blocks_.size() * std::uint64_t{BLOCK} + (index_.size() + 1) * 8) > MAX_SHARED_STRING_BYTES) {
    return std::unexpected(std::string(SHARED_STRINGS_TOO_LARGE_TEXT));
  }
  std::uint64_t offset = used_ - text.size();
  index_.push_back((std::uint64_t{blocks_.size() - 1} << 40) | (offset << 20) | text.size());
  return {};
}

ReadOutcome SharedStringTable::add(std::string_view text) {
  if (auto appended = append(text); !appended) return appended;
  return finish_string();
}

std::string_view SharedStringTable::operator[](std::size_t index) const {
  std::uint64_t entry = index_[index];
  const char* block = blocks_[entry >> 40].get();
  return std::string_view(block + ((entry >> 20) & 0xFFFFF), entry & 0xFFFFF);
}

}  // namespace lumetra::sheets
