#include "infrastructure/sheets/string_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumetra::sheets {
namespace {

// Strings that arrive in pieces (split inside a character too) and cross the
// table's blocks read back whole.
TEST(SharedStringTable, StringsReadBackWholeAcrossBlocks) {
  SharedStringTable table;
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    // Up to 29,500 letters of three bytes each: within a cell, 88 kB of text.
    std::string text;
    for (int n = i % 5 == 0 ? 0 : 10'000 + 500 * i; n > 0; --n) text += "ắ";
    if (!text.empty()) text += std::to_string(i);  // every fifth string is empty
    for (std::size_t at = 0; at < text.size(); at += 7'000) {
      ASSERT_TRUE(table.append(std::string_view(text).substr(at, 7'000)).has_value());
    }
    ASSERT_TRUE(table.finish_string().has_value());
    expected.push_back(std::move(text));
  }
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(table[i], expected[i]) << i;
}

TEST(SharedStringTable, AStringLongerThanACellIsRefused) {
  SharedStringTable table;
  ASSERT_TRUE(table.append(std::string(MAX_CELL_BYTES, 'x')).has_value());
  auto more = table.append("x");
  ASSERT_FALSE(more.has_value());
  EXPECT_EQ(more.error(), CELL_TOO_LONG_TEXT);
  SharedStringTable chars;
  auto added = chars.add(std::string(MAX_CELL_CHARS + 1, 'x'));
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error(), CELL_TOO_LONG_TEXT);
}

}  // namespace
}  // namespace lumetra::sheets
