#include "infrastructure/ffmpeg/ffprobe_format.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using lumetra::ffmpeg::ffprobe_format_ok;
using lumetra::ffmpeg::MediaInfo;
using lumetra::ffmpeg::parse_ffprobe_format;

std::string report(const std::string& duration, const std::string& size) {
  return R"({"streams":[{"codec_name":"h264"}],"format":{"duration":)" + duration + R"(,"size":)" +
         size + "}}";
}

constexpr const char* NUMBER_ERROR = "number";  // stands for either number reader's error

struct FormatCase {
  std::string name;
  std::string json;
  std::expected<MediaInfo, std::string> full;
  std::expected<void, std::string> checking;
};

void expect_same(const std::expected<MediaInfo, std::string>& actual,
                 const std::expected<MediaInfo, std::string>& expected) {
  if (!expected && expected.error() == NUMBER_ERROR) {
    ASSERT_FALSE(actual);
    EXPECT_NE(actual.error().find("invalid"), std::string::npos) << actual.error();
    EXPECT_NE(actual.error(), "invalid ffprobe metadata");
  } else {
    EXPECT_EQ(actual, expected);
  }
}

TEST(ParseFfprobeFormat, FullAndCheckingForms) {
  using std::unexpected;
  const std::string invalid = "invalid ffprobe metadata";
  const int64_t max = std::numeric_limits<int64_t>::max();
  const FormatCase cases[] = {
      {"typical report", report(R"("12.345678")", R"("1048576")"), MediaInfo{12345, 1048576}, {}},
      {"duration truncated toward zero", report(R"("0.0019")", R"("1")"), MediaInfo{1, 1}, {}},
      {"exponent and plus signs", report(R"("+1.5e1")", R"("+7")"), MediaInfo{15000, 7}, {}},
      {"infinite duration saturates", report(R"("INFINITY")", R"("9")"), MediaInfo{max, 9}, {}},
      {"not-a-number duration passes the full form as 0 ms", report(R"("NaN")", R"("9")"),
       MediaInfo{0, 9}, unexpected(invalid)},
      {"letters as duration", report(R"("abc")", R"("9")"), unexpected(NUMBER_ERROR),
       unexpected(NUMBER_ERROR)},
      {"empty duration", report(R"("")", R"("9")"), unexpected(NUMBER_ERROR),
       unexpected(NUMBER_ERROR)},
      {"blank around duration", report(R"(" 1.0")", R"("9")"), unexpected(NUMBER_ERROR),
       unexpected(NUMBER_ERROR)},
      {"hexadecimal duration", report(R"("0x10")", R"("9")"), unexpected(NUMBER_ERROR),
       unexpected(NUMBER_ERROR)},
      {"duration as JSON number", report("12.5", R"("9")"), unexpected("missing duration"),
       unexpected("missing duration")},
      {"streams but no format", R"({"streams":[]})", unexpected("missing format"),
       unexpected("missing format")},
      {"top level not an object", "[1,2]", unexpected("missing format"),
       unexpected("missing format")},
      {"empty format", R"({"format":{}})", unexpected("missing duration"),
       unexpected("missing duration")},
      {"bad duration is found before a missing size", R"({"format":{"duration":"x"}})",
       unexpected(NUMBER_ERROR), unexpected(NUMBER_ERROR)},
      {"size missing", R"({"format":{"duration":"1.0"}})", unexpected("missing size"),
       unexpected("missing size")},
      {"size as JSON number", report(R"("1.0")", "9"), unexpected("missing size"),
       unexpected("missing size")},
      {"zero duration", report(R"("0.000000")", R"("9")"), unexpected(invalid),
       unexpected(invalid)},
      {"negative duration", report(R"("-1")", R"("9")"), unexpected(invalid), unexpected(invalid)},
      {"zero size", report(R"("1.0")", R"("0")"), unexpected(invalid), unexpected(invalid)},
      {"negative size", report(R"("1.0")", R"("-5")"), unexpected(invalid),
       unexpected(NUMBER_ERROR)},
      {"size with a fraction", report(R"("1.0")", R"("5.0")"), unexpected(NUMBER_ERROR),
       unexpected(NUMBER_ERROR)},
      {"size beyond 64 bits", report(R"("1.0")", R"("99999999999999999999")"),
       unexpected(NUMBER_ERROR), unexpected(NUMBER_ERROR)},
      {"size beyond signed but within unsigned 64 bits",
       report(R"("1.0")", R"("18446744073709551615")"),
       unexpected(NUMBER_ERROR),
       {}},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_same(parse_ffprobe_format(c.json), c.full);
    const auto checked = ffprobe_format_ok(c.json);
    if (!c.checking && c.checking.error() == NUMBER_ERROR) {
      ASSERT_FALSE(checked);
      EXPECT_NE(checked.error(), "invalid ffprobe metadata");
    } else {
      EXPECT_EQ(checked, c.checking);
    }
  }
}

TEST(ParseFfprobeFormat, NotJsonGivesTheReadersError) {
  const auto result = parse_ffprobe_format("Invalid data found when processing input");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("parse error"), std::string::npos) << result.error();
  EXPECT_FALSE(parse_ffprobe_format(""));
}

}  // namespace
