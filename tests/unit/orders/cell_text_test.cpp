/*
 * Checks how a number from a sheet becomes text and how much text one cell may hold. Expected
 * texts pin the digits of ordinary values, while extreme values are parsed back and compared as
 * doubles.
 */
#include "infrastructure/sheets/cell_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "infrastructure/sheets/sheet_limits.h"

namespace lumetra::sheets {
namespace {

// The text never uses an exponent: 1.5e-7 becomes 0.00000015. Negative zero loses its sign, and
// NaN becomes the spreadsheet error text.
TEST(NumberText, ShortestDigitsWrittenOutInFull) {
  struct Case {
    double value;
    std::string text;
  };
  const Case cases[] = {
      {2.0, "2"},
      {0.5, "0.5"},
      {1500000, "1500000"},
      {-1.25, "-1.25"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {45292, "45292"},
      {45292.75, "45292.75"},
      {123456789012, "123456789012"},
      // Beyond 2^53 the double holds 12345678901234567168; 17 digits read back as it.
      {12345678901234567168.0, "12345678901234567000"},
      {-12345678901234567168.0, "-12345678901234567000"},
      {1e21, "1000000000000000000000"},
      {1.5e-7, "0.00000015"},
      {0.000123, "0.000123"},
      {123.456, "123.456"},
      {std::numeric_limits<double>::quiet_NaN(), "#NUM!"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.text;
}

TEST(NumberText, ExtremesReadBackAsTheSameDouble) {
  for (double value : {std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                       std::numeric_limits<double>::denorm_min(), 1.0 / 3, 2.0 / 3 * 1e300}) {
    std::string text = number_text(value);
    // from_chars would accept an exponent as well, so its absence is checked separately.
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    double back = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(result.ec, std::errc()) << text;
    EXPECT_EQ(back, value) << text;
  }
}

// The limit counts code points, not bytes: 32,767 of the three-byte letters fit, though they take
// 98,301 bytes.
TEST(CellText, ACellHoldsAtMost32767Characters) {
  auto repeat = [](std::string_view unit, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += unit;
    return out;
  };
  EXPECT_TRUE(fits_in_cell(repeat("a", MAX_CELL_CHARS)));
  EXPECT_FALSE(fits_in_cell(repeat("a", MAX_CELL_CHARS + 1)));
  EXPECT_TRUE(fits_in_cell(repeat("ắ", MAX_CELL_CHARS)));
  EXPECT_FALSE(fits_in_cell(repeat("ắ", MAX_CELL_CHARS + 1)));
  // An emoji counts once, though it takes two UTF-16 units.
  EXPECT_TRUE(fits_in_cell(repeat("😀", MAX_CELL_CHARS)));
}

}  // namespace
}  // namespace lumetra::sheets
