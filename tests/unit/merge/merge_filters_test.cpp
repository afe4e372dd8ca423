// The enhancement and overlay chains, and the overlay font choice.

#include "application/merge/filters.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/overlay_font.h"
#include "support/temp_dir.h"

namespace {

using namespace lumetra::application;

// Texts, colours, boxes and the font path stay as drawn before; only the
// placement and sizes are expressions now (their effect is checked by
// rendering them, in the integration tests).
TEST(MergeFilters, OverlayLinesKeepTextsColoursAndBoxes) {
  const auto lines = build_overlay_lines("C:/Windows/Fonts/consola.ttf",
                                         lumetra::ffmpeg::FontMetrics::conservative(), "SPX123",
                                         "BAN01", "NV01", 1734567890);
  ASSERT_EQ(lines.size(), 3u);
  // The doubled backslash puts one real backslash before the drive colon, since a bare colon
  // separates drawtext options and would end the font path after the C.
  const std::string font = "drawtext=fontfile='C\\:/Windows/Fonts/consola.ttf':text='";
  const std::string box = ":box=1:boxcolor=black@0.55:boxborderw=16";
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
  // font size expression open. The colons within the time format carry three real backslashes and
  // those between the arguments one, because the format is itself an argument and is unescaped
  // once more.
  EXPECT_EQ(lines[0].rfind(font + "%{pts\\:localtime\\:1734567890\\:%d/%m/%Y "
                                  "%H\\\\\\:%M\\\\\\:%S}':x='40':y='36':fontsize='",
                           0),
            0u)
      << lines[0];
  EXPECT_EQ(lines[1].rfind(font + "Mã đơn hàng\\: SPX123':", 0), 0u) << lines[1];
  // The bottom line stands 36 pixels above the lower edge (frame height less text height less 36),
  // as the clock stands 36 below the upper one.
  EXPECT_EQ(lines[2].rfind(font + "BAN01 | NV01':x='40':y='h-th-36':", 0), 0u) << lines[2];
  const char* colours[] = {":fontcolor=white", ":fontcolor=0xC94F00", ":fontcolor=white"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Colour and box must be the last options of a line, in this order, or ends_with fails.
    EXPECT_TRUE(lines[i].ends_with(colours[i] + box)) << lines[i];
  }
  // A comma chains filters in FFmpeg, so the whole filter is the same three lines joined in
  // drawing order.
  EXPECT_EQ(build_overlay_filter("C:/Windows/Fonts/consola.ttf",
                                 lumetra::ffmpeg::FontMetrics::conservative(), "SPX123", "BAN01",
                                 "NV01", 1734567890),
            lines[0] + "," + lines[1] + "," + lines[2]);
}

// A code too long for one line at full size is drawn on several, the label
// kept whole on the first, and nothing of it is lost.
TEST(MergeFilters, LongCodesWrapWithoutLosingText) {
  // 64 characters is the most that drawtext_safe_text keeps, so the code has to wrap but is not
  // cut.
  const std::string code(64, 'W');
  const auto lines = build_overlay_lines("/f.ttf", lumetra::ffmpeg::FontMetrics::conservative(),
                                         code, code, "NV01", 0);
  // The text starts after the seven characters of :text=' and ends at the quote before the x
  // option; a quote inside the text cannot mislead the search, as quotes are dropped from it.
  auto text_of = [](const std::string& line) {
    const auto start = line.find(":text='") + 7;
    return line.substr(start, line.find("':x=") - start);
  };
  std::string tracking;
  std::string bottom;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    (lines[i].find("0xC94F00") != std::string::npos ? tracking : bottom) += text_of(lines[i]);
  }
  EXPECT_GT(lines.size(), 3u);
  // At least one character of the code must follow the label on its first line. Both sizes count
  // bytes, so the Vietnamese letters weigh the same on either side.
  EXPECT_GT(text_of(lines[1]).size(), std::string("Mã đơn hàng\\: ").size());
  EXPECT_EQ(tracking, "Mã đơn hàng\\: " + code);
  EXPECT_EQ(bottom, code + " | NV01");
}

// Characters with a meaning in filter syntax are dropped, not escaped: the tracking code shrinks
// to abcdefx. An employee code of colons alone becomes empty, yet the separator before it stays.
// The fixed label keeps its Vietnamese letters, while the workstation's "Bàn" loses its accented
// one.
TEST(MergeFilters, UnsafeTextNeverReachesTheFilter) {
  const std::string overlay = build_overlay_filter(
      "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
      lumetra::ffmpeg::FontMetrics::conservative(), "a':b,c\\d[e];f%{x}", "Bàn 01", "::::", -3600);
  // Only the first colon of a font path is a drive colon; a Linux path has none.
  EXPECT_NE(overlay.find("fontfile='/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf'"),
            std::string::npos);
  EXPECT_NE(overlay.find("localtime\\:-3600\\:"), std::string::npos);
  EXPECT_NE(overlay.find("text='Mã đơn hàng\\: abcdefx'"), std::string::npos);
  EXPECT_NE(overlay.find("text='Bn 01 | '"), std::string::npos);
}

// The limit of 64 applies to what is left after filtering: 70 colons and 70 letters y give 64
// letters, where cutting first would leave nothing.
TEST(MergeFilters, SafeText) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"SPX-12/34:AB", "SPX-1234AB"},
      {"Bàn 01", "Bn 01"},
      {"O'Neil", "ONeil"},
      {std::string(100, 'x'), std::string(64, 'x')},
      {std::string(70, ':') + std::string(70, 'y'), std::string(64, 'y')},
      {"::::", ""},
      {"a_b.c d-e", "a_b.c d-e"},
  };
  for (const auto& c : cases) EXPECT_EQ(drawtext_safe_text(c.in), c.out) << c.in;
}

// The whole text must be one signed 64-bit number. Anything else gives 0, and a number one past
// either limit also gives 0 instead of being clamped.
TEST(MergeFilters, ClockOrigin) {
  const struct {
    const char* in;
    std::int64_t out;
  } cases[] = {
      {"1734567890", 1734567890},
      {"+5", 5},
      {"-3600", -3600},
      {"abc", 0},
      {"", 0},
      {"+", 0},
      {" 5", 0},
      {"5 ", 0},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", 0},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"-9223372036854775809", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(overlay_clock_origin(c.in), c.out) << c.in;
}

TEST(MergeFilters, EnhanceLevelsAndUpscale) {
  EXPECT_EQ(parse_enhance_level(" Medium\t"), EnhanceLevel::medium);
  // The no-break space is two bytes in UTF-8, so trimming ASCII white space alone would not pass
  // this.
  EXPECT_EQ(parse_enhance_level("\u00a0light"), EnhanceLevel::light);
  for (const char* none : {"off", "", "none", "STRONGER"}) {
    EXPECT_EQ(parse_enhance_level(none), std::nullopt) << none;
  }

  // Denoising comes before sharpening, which would otherwise amplify the noise, and scaling comes
  // last. The width of -2 keeps the aspect ratio and an even width. A height of 0 still makes a
  // scale filter; only a missing height leaves it out, and with no level either there is no chain
  // at all.
  const struct {
    std::optional<EnhanceLevel> level;
    std::optional<std::uint32_t> height;
    std::optional<std::string> chain;
  } cases[] = {
      {EnhanceLevel::light, std::nullopt, "hqdn3d=2:1:2:3,unsharp=5:5:0.6:5:5:0.0"},
      {EnhanceLevel::medium, std::nullopt, "hqdn3d=3:2:4:4,unsharp=5:5:1.0:5:5:0.0"},
      {EnhanceLevel::strong, 720u,
       "hqdn3d=4:3:6:6,unsharp=7:7:1.5:5:5:0.0,scale=-2:720:flags=lanczos"},
      {std::nullopt, 1080u, "scale=-2:1080:flags=lanczos"},
      {std::nullopt, 0u, "scale=-2:0:flags=lanczos"},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(build_enhance_filter(c.level, c.height), c.chain);
}

TEST(OverlayFont, FirstExistingCandidateWins) {
  lumetra::testing::TempDir dir;
  const std::vector<std::filesystem::path> candidates{
      dir.path() / "consola.ttf", dir.path() / "arial.ttf", dir.path() / "segoeui.ttf"};
  EXPECT_EQ(lumetra::platform::find_overlay_font(candidates), std::nullopt);
  // The last candidate is created first, so the later change to the second proves that list order
  // decides, not file age. The content is no real font: being there is enough.
  lumetra::testing::write_file(candidates[2], "font");
  EXPECT_EQ(lumetra::platform::find_overlay_font(candidates), candidates[2]);
  lumetra::testing::write_file(candidates[1], "font");
  EXPECT_EQ(lumetra::platform::find_overlay_font(candidates), candidates[1]);

  // The machine's own list ends with DejaVu, installed with the program's dependencies.
  auto found = lumetra::platform::find_overlay_font();
  // This needs DejaVu on the machine running the test, and none of the list's earlier fonts, as
  // one of those would win.
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->filename(), "DejaVuSansMono.ttf");
}

}  // namespace
