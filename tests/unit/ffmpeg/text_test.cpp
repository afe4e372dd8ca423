#include "infrastructure/ffmpeg/text.h"

#include <gtest/gtest.h>

namespace {

using namespace lumetra::ffmpeg;

TEST(DecodeUtf8Lossy, KeepsValidTextAndReplacesEachBrokenSequenceOnce) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"plain", "plain"},
      {"M\xC3\x83"
       "01 \xE2\x80\x94 ok",
       "M\xC3\x83"
       "01 \xE2\x80\x94 ok"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"a\xE2\x80"
       "b",
       "a\xEF\xBF\xBD"
       "b"},  // truncated three-byte sequence: one mark
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: not UTF-8
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong form
      {"end\xF0\x9F\x98", "end\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.in), c.out);
}

TEST(SplitLines, DropsCarriageReturnBeforeLineFeed) {
  EXPECT_EQ(split_lines("a\r\nb\n\nc"), (std::vector<std::string_view>{"a", "b", "", "c"}));
  EXPECT_EQ(split_lines("a\n"), (std::vector<std::string_view>{"a"}));
  EXPECT_TRUE(split_lines("").empty());
}

TEST(SplitWhitespace, SeparatesAtUnicodeWhiteSpace) {
  EXPECT_EQ(split_whitespace("  V....D libx264\t\tx264 \xC2\xA0 tail\xE3\x80\x80"),
            (std::vector<std::string_view>{"V....D", "libx264", "x264", "tail"}));
}

}  // namespace
