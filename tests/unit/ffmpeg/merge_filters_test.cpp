// The enhancement chain and the drawtext filters of an overlay plan.

#include "infrastructure/ffmpeg/merge_filters.h"

#include <gtest/gtest.h>

namespace lumetra::ffmpeg {
namespace {

// Each line is drawn where the plan puts it, in its colour and box; the drive
// colon of the font and the label's colon are escaped, the clock runs from
// the plan's origin.
TEST(MergeFilters, OverlayLinesFromThePlan) {
  // Positions and sizes such as "y2" or "s1" are copied into the filter unread, so the plan may
  // hold expressions as well as numbers.
  const OverlayPlan plan{
      .font = "C:/Fonts/mono.ttf",
      .clock_origin = -5,
      .layout = {.clock = {"", "40", "36", "52"},
                 .tracking = {{"Mã đơn hàng: SPX", "w-tw-40", "36", "s1"},
                              {"123", "40", "y2", "s1"}},
                 .bottom = {{"BAN01 | NV01", "40", "h-th-36", "40"}}},
  };
  const std::string font = "drawtext=fontfile='C\\:/Fonts/mono.ttf':text='";
  const std::string box = ":box=1:boxcolor=black@0.55:boxborderw=16";
  // Clock first, then the tracking lines in their given order, then the bottom line. Only the
  // tracking lines use the colour 0xC94F00; the others are white.
  const std::vector<std::string> expected{
      font +
          "%{pts\\:localtime\\:-5\\:%d/%m/%Y %H\\\\\\:%M\\\\\\:%S}':x='40':y='36':fontsize='52'"
          ":fontcolor=white" +
          box,
      font + "Mã đơn hàng\\: SPX':x='w-tw-40':y='36':fontsize='s1':fontcolor=0xC94F00" + box,
      font + "123':x='40':y='y2':fontsize='s1':fontcolor=0xC94F00" + box,
      font + "BAN01 | NV01':x='40':y='h-th-36':fontsize='40':fontcolor=white" + box,
  };
  EXPECT_EQ(build_overlay_lines(plan), expected);
  // The filter is the same lines joined with commas, which chains them so that each draws on the
  // result of the one before.
  EXPECT_EQ(build_overlay_filter(plan),
            expected[0] + "," + expected[1] + "," + expected[2] + "," + expected[3]);
}

// Characters that are not allowed are removed, not replaced, and a letter such as "à" goes with
// all its bytes. The limit of 64 counts what is left: 70 colons followed by 70 letters still give
// 64 letters, where cutting first would give nothing.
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

// Noise reduction and sharpening come before scaling. A width of -2 lets FFmpeg follow the aspect
// ratio and keep the width even. With neither setting the result is nullopt, not an empty chain.
TEST(MergeFilters, EnhanceLevelsAndUpscale) {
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

}  // namespace
}  // namespace lumetra::ffmpeg
