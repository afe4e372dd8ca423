#include "base/text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct TrimCase {
  std::string_view input;
  std::string_view expected;
};

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  const TrimCase cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  HD Webcam \n", "HD Webcam"},
      {"\xE2\x80\x83 HD  Webcam\xE3\x80\x80", "HD  Webcam"},  // em space, ideographic space
      {"\xC2\xA0"
       "ab"
       "\xC2\x85",
       "ab"},                              // no-break space, next line
      {"a\xE2\x80\x8B", "a\xE2\x80\x8B"},  // zero width space is not white space
      {" \xC0\xA0 x", "\xC0\xA0 x"},       // overlong space is not a space
      {"x \xE2\x80", "x \xE2\x80"},        // a cut sequence stops the trim
  };
  for (const TrimCase& c : cases) {
    EXPECT_EQ(lumetra::base::trim_white_space(c.input), c.expected) << c.input;
  }
}

}  // namespace

namespace {

TEST(TrimAndAsciiCase, ChangesOnlyAsciiLettersOfTheTrimmedText) {
  EXPECT_EQ(lumetra::base::trim_and_ascii_upper(" \tpk-01đ\xC2\xA0"), "PK-01đ");
  EXPECT_EQ(lumetra::base::trim_and_ascii_lower(" RTSP://Cam.LOCAL/Ä "), "rtsp://cam.local/Ä");
}

}  // namespace
