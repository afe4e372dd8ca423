// The enhancement and overlay chains, and the overlay font choice.

#include "application/merge_filters.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/overlay_font.h"
#include "support/temp_dir.h"

namespace {

using namespace lumetra::application;

TEST(MergeFilters, OverlayGolden) {
  EXPECT_EQ(
      build_overlay_filter("C:/Windows/Fonts/consola.ttf", "SPX123", "BAN01", "NV01", 1734567890),
      "drawtext=fontfile='C\\:/Windows/Fonts/"
      "consola.ttf':text='%{pts\\:localtime\\:1734567890\\:%d/"
      "%m/%Y "
      "%H\\\\\\:%M\\\\\\:%S}':x=40:y=36:fontsize=52:fontcolor=white:box=1:boxcolor=black@0.55:"
      "boxborderw=16,drawtext=fontfile='C\\:/Windows/Fonts/consola.ttf':text='Mã đơn hàng\\: "
      "SPX123':x=w-tw-40:y=36:fontsize=52:fontcolor=0xC94F00:box=1:boxcolor=black@0.55:boxborderw="
      "16,drawtext=fontfile='C\\:/Windows/Fonts/consola.ttf':text='BAN01 | NV01':x=40:y=h-th-36:"
      "fontsize=40:fontcolor=white:box=1:boxcolor=black@0.55:boxborderw=16");
}

TEST(MergeFilters, UnsafeTextNeverReachesTheFilter) {
  const std::string overlay =
      build_overlay_filter("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                           "a':b,c\\d[e];f%{x}", "Bàn 01", "::::", -3600);
  // Only the first colon of a font path is a drive colon; a Linux path has none.
  EXPECT_NE(overlay.find("fontfile='/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf'"),
            std::string::npos);
  EXPECT_NE(overlay.find("localtime\\:-3600\\:"), std::string::npos);
  EXPECT_NE(overlay.find("text='Mã đơn hàng\\: abcdefx'"), std::string::npos);
  EXPECT_NE(overlay.find("text='Bn 01 | '"), std::string::npos);
}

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
  EXPECT_EQ(parse_enhance_level("\u00a0light"), EnhanceLevel::light);
  for (const char* none : {"off", "", "none", "STRONGER"}) {
    EXPECT_EQ(parse_enhance_level(none), std::nullopt) << none;
  }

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
  lumetra::testing::write_file(candidates[2], "font");
  EXPECT_EQ(lumetra::platform::find_overlay_font(candidates), candidates[2]);
  lumetra::testing::write_file(candidates[1], "font");
  EXPECT_EQ(lumetra::platform::find_overlay_font(candidates), candidates[1]);

  // The machine's own list ends with DejaVu, installed with the program's dependencies.
  auto found = lumetra::platform::find_overlay_font();
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->filename(), "DejaVuSansMono.ttf");
}

}  // namespace
