// What a merge makes of a job and the settings: the overlay's texts and
// placement, the clock origin, the enhancement, the layout, and the font.

#include <gtest/gtest.h>

#include <limits>

#include "application/merge/plan.h"
#include "platform/overlay_font.h"
#include "support/temp_dir.h"

namespace {

using namespace lumetra::application;
using lumetra::ffmpeg::EnhanceLevel;
using lumetra::ffmpeg::FontMetrics;
using lumetra::ffmpeg::MergeLayout;

std::vector<std::string> overlay_lines(const std::filesystem::path& font, std::string_view tracking,
                                       std::string_view workstation, std::string_view employee,
                                       std::int64_t clock_origin) {
  return lumetra::ffmpeg::build_overlay_lines(overlay_plan(
      font, FontMetrics::conservative(), tracking, workstation, employee, clock_origin));
}

// Texts, colours, boxes and the font path stay as drawn before; only the
// placement and sizes are expressions now (their effect is checked by
// rendering them, in the integration tests).
TEST(MergeFilters, OverlayLinesKeepTextsColoursAndBoxes) {
  const auto lines =
      overlay_lines("C:/Windows/Fonts/consola.ttf", "SPX123", "BAN01", "NV01", 1734567890);
  ASSERT_EQ(lines.size(), 3u);
  const std::string font = "drawtext=fontfile='C\\:/Windows/Fonts/consola.ttf':text='";
  const std::string box = ":box=1:boxcolor=black@0.55:boxborderw=16";
  EXPECT_EQ(lines[0].rfind(font + "%{pts\\:localtime\\:1734567890\\:%d/%m/%Y "
                                  "%H\\\\\\:%M\\\\\\:%S}':x='40':y='36':fontsize='",
                           0),
            0u)
      << lines[0];
  EXPECT_EQ(lines[1].rfind(font + "Mã đơn hàng\\: SPX123':", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind(font + "BAN01 | NV01':x='40':y='h-th-36':", 0), 0u) << lines[2];
  const char* colours[] = {":fontcolor=white", ":fontcolor=0xC94F00", ":fontcolor=white"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].ends_with(colours[i] + box)) << lines[i];
  }
  EXPECT_EQ(lumetra::ffmpeg::build_overlay_filter(
                overlay_plan("C:/Windows/Fonts/consola.ttf", FontMetrics::conservative(), "SPX123",
                             "BAN01", "NV01", 1734567890)),
            lines[0] + "," + lines[1] + "," + lines[2]);
}

// A code too long for one line at full size is drawn on several, the label
// kept whole on the first, and nothing of it is lost.
TEST(MergeFilters, LongCodesWrapWithoutLosingText) {
  const std::string code(64, 'W');
  const auto lines = overlay_lines("/f.ttf", code, code, "NV01", 0);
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
  EXPECT_GT(text_of(lines[1]).size(), std::string("Mã đơn hàng\\: ").size());
  EXPECT_EQ(tracking, "Mã đơn hàng\\: " + code);
  EXPECT_EQ(bottom, code + " | NV01");
}

TEST(MergeFilters, UnsafeTextNeverReachesTheFilter) {
  const std::string overlay = lumetra::ffmpeg::build_overlay_filter(
      overlay_plan("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                   FontMetrics::conservative(), "a':b,c\\d[e];f%{x}", "Bàn 01", "::::", -3600));
  // Only the first colon of a font path is a drive colon; a Linux path has none.
  EXPECT_NE(overlay.find("fontfile='/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf'"),
            std::string::npos);
  EXPECT_NE(overlay.find("localtime\\:-3600\\:"), std::string::npos);
  EXPECT_NE(overlay.find("text='Mã đơn hàng\\: abcdefx'"), std::string::npos);
  EXPECT_NE(overlay.find("text='Bn 01 | '"), std::string::npos);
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

TEST(MergeFilters, EnhanceLevels) {
  EXPECT_EQ(parse_enhance_level(" Medium\t"), EnhanceLevel::medium);
  EXPECT_EQ(parse_enhance_level("\u00a0light"), EnhanceLevel::light);
  for (const char* none : {"off", "", "none", "STRONGER"}) {
    EXPECT_EQ(parse_enhance_level(none), std::nullopt) << none;
  }
}

// The settings and the job as the merge plan holds them; an unknown layout
// makes no plan, a missing font no overlay.
TEST(MergePlan, FromTheSettingsAndTheJob) {
  lumetra::testing::TempDir dir;
  const std::filesystem::path font = dir.path() / "font.ttf";
  lumetra::testing::write_file(font, "not a font");
  const std::vector<std::filesystem::path> with_font{dir.path() / "missing.ttf", font};
  const std::vector<std::filesystem::path> without_font{dir.path() / "missing.ttf"};
  lumetra::records::MergeJob job;
  job.tracking_code = "spx:1";
  job.workstation_code = "BAN01";
  job.employee_code = "NV01";
  job.started_at = "1734567890";

  const struct {
    const char* layout;
    const char* enhance;
    std::optional<std::uint32_t> upscale;
    bool font;
    std::optional<MergeLayout> expected_layout;
    std::optional<EnhanceLevel> expected_enhance;
  } cases[] = {
      {"side_by_side", "off", std::nullopt, true, MergeLayout::side_by_side, std::nullopt},
      {"pip", " Strong", 720u, false, MergeLayout::picture_in_picture, EnhanceLevel::strong},
      {"PIP", "light", std::nullopt, true, std::nullopt, std::nullopt},
      {"", "light", std::nullopt, true, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    lumetra::state::AppSettings settings;
    settings.processing.layout = c.layout;
    settings.processing.enhance = c.enhance;
    settings.processing.upscale_to_height = c.upscale;
    settings.processing.preset = " slow ";
    settings.processing.crf = 31;
    const auto plan = build_merge_plan(settings, job, "/t/s/cam1.mkv", "/t/s/cam2.mkv", "/v/o.mp4",
                                       c.font ? with_font : without_font);
    ASSERT_EQ(plan.has_value(), c.expected_layout.has_value());
    if (!plan) continue;
    EXPECT_EQ(plan->layout, *c.expected_layout);
    EXPECT_EQ(plan->camera1, "/t/s/cam1.mkv");
    EXPECT_EQ(plan->camera2, std::filesystem::path("/t/s/cam2.mkv"));
    EXPECT_EQ(plan->output, "/v/o.mp4");
    EXPECT_EQ(plan->preset, " slow ");
    EXPECT_EQ(plan->crf, 31u);
    EXPECT_EQ(plan->enhance, c.expected_enhance);
    EXPECT_EQ(plan->upscale_to_height, c.upscale);
    ASSERT_EQ(plan->overlay.has_value(), c.font);
    if (!plan->overlay) continue;
    // An unreadable font is still drawn with, placed by the conservative figures.
    EXPECT_EQ(*plan->overlay, overlay_plan(font, FontMetrics::conservative(), "spx:1", "BAN01",
                                           "NV01", 1734567890));
    EXPECT_TRUE(plan->overlay->layout.tracking.front().text.ends_with("spx1"));
  }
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
