/*
 * Checks how tool output is split into lines and words.
 */
#include "infrastructure/ffmpeg/text.h"

#include <gtest/gtest.h>

namespace {

using namespace lumetra::ffmpeg;

// A final line feed adds no empty line, but an empty line in the middle is kept.
TEST(SplitLines, DropsCarriageReturnBeforeLineFeed) {
  EXPECT_EQ(split_lines("a\r\nb\n\nc"), (std::vector<std::string_view>{"a", "b", "", "c"}));
  EXPECT_EQ(split_lines("a\n"), (std::vector<std::string_view>{"a"}));
  EXPECT_TRUE(split_lines("").empty());
}

TEST(SplitWhitespace, SeparatesAtUnicodeWhiteSpace) {
  // Includes U+00A0 and U+3000.
  EXPECT_EQ(split_whitespace("  V....D libx264\t\tx264 \xC2\xA0 tail\xE3\x80\x80"),
            (std::vector<std::string_view>{"V....D", "libx264", "x264", "tail"}));
}

}  // namespace
