#include "base/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumetra::base {
namespace {

// U+FFFD as UTF-8, and as a character.
#define U_FFFD "\xEF\xBF\xBD"
constexpr char32_t F = U'\uFFFD';

struct Case {
  std::string_view bytes;
  bool valid;
  std::string_view lossy;  // one U+FFFD per maximal ill-formed part
  std::u32string chars;    // one U+FFFD per byte that starts no well-formed sequence
};

const Case CASES[] = {
    {"", true, "", U""},
    // Well-formed, one to four bytes, at the edges of each length.
    {"A\x7F", true, "A\x7F", U"A\x7F"},
    {"\xC2\x80\xDF\xBF", true, "\xC2\x80\xDF\xBF", U"\u0080\u07FF"},
    {"Nguy\xE1\xBB\x85n", true, "Nguy\xE1\xBB\x85n", U"Nguy\u1EC5n"},
    {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", true,
     "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", U"\u0800\uD7FF\uE000\uFFFF"},
    {"\xF0\x90\x80\x80\xF0\x9F\x93\xA6\xF4\x8F\xBF\xBF", true,
     "\xF0\x90\x80\x80\xF0\x9F\x93\xA6\xF4\x8F\xBF\xBF", U"\U00010000\U0001F4E6\U0010FFFF"},
    {"M\xC3\x83"
     "01 \xE2\x80\x94 ok",
     true,
     "M\xC3\x83"
     "01 \xE2\x80\x94 ok",
     U"M\u00C301 \u2014 ok"},
    // Overlong forms.
    {"\xC0\xAF", false, U_FFFD U_FFFD, {F, F}},
    {"\xC1\xBF", false, U_FFFD U_FFFD, {F, F}},
    {"\xE0\x80\xAF", false, U_FFFD U_FFFD U_FFFD, {F, F, F}},
    {"\xF0\x8F\xBF\xBF", false, U_FFFD U_FFFD U_FFFD U_FFFD, {F, F, F, F}},
    // Surrogates.
    {"\xED\xA0\x80", false, U_FFFD U_FFFD U_FFFD, {F, F, F}},
    {"\xED\xBF\xBF", false, U_FFFD U_FFFD U_FFFD, {F, F, F}},
    // Past U+10FFFF, and lead bytes of the old five- and six-byte forms.
    {"\xF4\x90\x80\x80", false, U_FFFD U_FFFD U_FFFD U_FFFD, {F, F, F, F}},
    {"\xF5\x80\x80\x80", false, U_FFFD U_FFFD U_FFFD U_FFFD, {F, F, F, F}},
    {"\xF8\x88\x80\x80\x80", false, U_FFFD U_FFFD U_FFFD U_FFFD U_FFFD, {F, F, F, F, F}},
    {"\xFF", false, U_FFFD, {F}},
    // Cut sequences: the well-formed start of one is a single mark when lossy.
    {"\xC3", false, U_FFFD, {F}},
    {"a\xE2\x80"
     "b",
     false,
     "a" U_FFFD "b",
     {U'a', F, F, U'b'}},
    {"end\xF0\x9F\x98", false, "end" U_FFFD, {U'e', U'n', U'd', F, F, F}},
    {"\xE1\xBB"
     "\xC3\xA9",
     false,
     U_FFFD "\xC3\xA9",
     {F, F, U'\u00E9'}},
    // A stray continuation byte.
    {"\x80", false, U_FFFD, {F}},
    // After a run of ASCII long enough to be skipped eight bytes at a time.
    {"0123456789abcdef\xC3", false, "0123456789abcdef" U_FFFD, U"0123456789abcdef\uFFFD"},
    {"01234567\x80"
     "89",
     false, "01234567" U_FFFD "89", U"01234567\uFFFD89"},
};

TEST(Utf8, ValidatesDecodesAndReplacesByTheSameRules) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.lossy);
    EXPECT_EQ(code_points(c.bytes), c.chars);
    // What lossy decoding gives is always well-formed.
    EXPECT_TRUE(is_valid_utf8(decode_utf8_lossy(c.bytes)));
  }
}

TEST(Utf8, DecodesTheFirstCharacterWithItsLength) {
  const struct {
    std::string_view text;
    std::optional<char32_t> code_point;
    std::size_t length;
  } cases[] = {
      {"", std::nullopt, 0},
      {"ab", U'a', 1},
      {"\xC3\xA9x", U'\u00E9', 2},
      {"\xE2\x80\x83 ", U'\u2003', 3},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
      {"\xE2\x80", std::nullopt, 0},
      {"\xED\xA0\x80", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    const auto decoded = decode_utf8_char(c.text);
    ASSERT_EQ(decoded.has_value(), c.code_point.has_value());
    if (!decoded) continue;
    EXPECT_EQ(decoded->code_point, *c.code_point);
    EXPECT_EQ(decoded->length, c.length);
  }
}

TEST(Utf8, EncodesEveryLengthSoThatItDecodesBack) {
  for (char32_t c : {U'\0', U'\x7F', U'\u0080', U'\u07FF', U'\u0800', U'\uFFFD', U'\uFFFF',
                     U'\U00010000', U'\U0010FFFF'}) {
    std::string out = "x";
    append_utf8(out, c);
    const auto decoded = decode_utf8_char(std::string_view(out).substr(1));
    ASSERT_TRUE(decoded) << static_cast<std::uint32_t>(c);
    EXPECT_EQ(decoded->code_point, c);
    EXPECT_EQ(decoded->length, out.size() - 1);
  }
}

TEST(Utf8, PrefixNeverEndsInsideACharacter) {
  const struct {
    std::string_view text;
    std::size_t max_bytes;
    std::string_view expected;
  } cases[] = {
      {"abc", 5, "abc"},
      {"abc", 2, "ab"},
      {"a\xC3\xA9", 2, "a"},
      {"a\xC3\xA9", 3, "a\xC3\xA9"},
      {"\xF0\x9F\x93\xA6z", 3, ""},
      {"\xF0\x9F\x93\xA6z", 4, "\xF0\x9F\x93\xA6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_prefix(c.text, c.max_bytes), c.expected) << c.text << " " << c.max_bytes;
  }
}

#undef U_FFFD

}  // namespace
}  // namespace lumetra::base
