// The shared JSON reading facility: how values are described in failure
// texts, the integer widths, and what the document parser refuses.

#include "records/json_read.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using lumetra::records::describe_json_value;
using lumetra::records::parse_json_text;
using nlohmann::json;

TEST(DescribeJsonValue, NamesEachKindOfValue) {
  const struct {
    const char* text;
    const char* description;
  } cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"0", "integer `0`"},
      {"-9223372036854775808", "integer `-9223372036854775808`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"720.0", "floating point `720.0`"},
      {"7.2e2", "floating point `720.0`"},
      {"7.5", "floating point `7.5`"},
      {"-0.0", "floating point `-0.0`"},
      {"1e-7", "floating point `0.0000001`"},
      {"0.1", "floating point `0.1`"},
      {"1e21", "floating point `1000000000000000000000.0`"},
      {"18446744073709551616", "floating point `18446744073709552000.0`"},
      {"-9223372036854775809", "floating point `-9223372036854776000.0`"},
      {R"("say \"hi\" C:\\x")", R"(string "say \"hi\" C:\\x")"},
      {R"("")", R"(string "")"},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe_json_value(json::parse(c.text)), c.description) << c.text;
  }
}

// A number of the right kind outside the range is an "invalid value", while another kind of value
// is an "invalid type". So -1 fails the unsigned widths as a value, but 1.0 fails every width as a
// type even though it is whole.
TEST(ReadIntegers, WidthsAndKindsGiveTheirOwnTexts) {
  using lumetra::records::read_i64;
  using lumetra::records::read_u16;
  using lumetra::records::read_u32;
  using lumetra::records::read_u64;
  const struct {
    const char* text;
    // The refusal text expected from each reader, given the same input.
    std::string u16, u32, u64, i64;  // empty: accepted
  } cases[] = {
      {"0", "", "", "", ""},
      {"65535", "", "", "", ""},
      {"65536", "invalid value: integer `65536`, expected u16", "", "", ""},
      {"4294967296", "invalid value: integer `4294967296`, expected u16",
       "invalid value: integer `4294967296`, expected u32", "", ""},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected u16",
       "invalid value: integer `9223372036854775808`, expected u32", "",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"-1", "invalid value: integer `-1`, expected u16",
       "invalid value: integer `-1`, expected u32", "invalid value: integer `-1`, expected u64",
       ""},
      {"1.0", "invalid type: floating point `1.0`, expected u16",
       "invalid type: floating point `1.0`, expected u32",
       "invalid type: floating point `1.0`, expected u64",
       "invalid type: floating point `1.0`, expected i64"},
      {"\"7\"", "invalid type: string \"7\", expected u16",
       "invalid type: string \"7\", expected u32", "invalid type: string \"7\", expected u64",
       "invalid type: string \"7\", expected i64"},
      {"true", "invalid type: boolean `true`, expected u16",
       "invalid type: boolean `true`, expected u32", "invalid type: boolean `true`, expected u64",
       "invalid type: boolean `true`, expected i64"},
  };
  // Turns success into an empty string, so one comparison covers both outcomes and matches the
  // table's empty entries.
  auto text_of = [](const auto& result) {
    return result.has_value() ? std::string() : result.error().message;
  };
  for (const auto& c : cases) {
    const json value = json::parse(c.text);
    EXPECT_EQ(text_of(read_u16(value)), c.u16) << c.text;
    EXPECT_EQ(text_of(read_u32(value)), c.u32) << c.text;
    EXPECT_EQ(text_of(read_u64(value)), c.u64) << c.text;
    EXPECT_EQ(text_of(read_i64(value)), c.i64) << c.text;
  }
  // The table shows just that a value was accepted. These limits show that it also arrives intact,
  // without wrapping or passing through floating point.
  EXPECT_EQ(read_u16(json::parse("65535")).value(), 65535);
  EXPECT_EQ(read_i64(json::parse("-9223372036854775808")).value(), INT64_MIN);
  EXPECT_EQ(read_u64(json::parse("18446744073709551615")).value(), UINT64_MAX);
}

// Blanks, tabs and line ends may surround the document, but nothing else may follow it.
TEST(ParseJsonText, RefusesByteOrderMarkAndTrailingContent) {
  EXPECT_TRUE(parse_json_text(" {\"a\": 1}\r\n\t ").has_value());
  // The library's parser skips a leading byte order mark by itself, so refusing one takes a
  // separate check.
  EXPECT_FALSE(parse_json_text("\xEF\xBB\xBF{}").has_value());
  EXPECT_FALSE(parse_json_text("{} x").has_value());
  // A form feed is not white space in JSON, so it counts as trailing content.
  EXPECT_FALSE(parse_json_text("{}\f").has_value());
  EXPECT_FALSE(parse_json_text("").has_value());
  // The number is well formed but too large for a double, and it is refused, not turned into
  // infinity.
  EXPECT_FALSE(parse_json_text("{\"a\": 1e400}").has_value());
  EXPECT_FALSE(parse_json_text("[1, /* note */ 2]").has_value());
  // The byte 0xFF cannot occur in UTF-8, so the string is refused although its quotes are in
  // place.
  EXPECT_FALSE(parse_json_text("\"\xff\"").has_value());
}

// A repeated key is not an error, so a caller cannot learn from the result that an earlier value
// was replaced.
TEST(ParseJsonText, RepeatedKeyKeepsTheLastValue) {
  EXPECT_EQ(parse_json_text(R"({"a": 1, "a": 2})").value()["a"], 2);
}

}  // namespace
