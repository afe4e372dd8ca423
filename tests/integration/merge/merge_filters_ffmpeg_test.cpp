// Every layout, enhancement level, upscale and font case through the worker
// and the real FFmpeg: each must give an MP4 that ffprobe reads, of the
// expected size.

#include <gtest/gtest.h>

#include <cstdlib>

#include "infrastructure/ffmpeg/merge_command.h"
#include "merge_fixture.h"

namespace lumetra::application {
namespace {

namespace fs = std::filesystem;
using testing::MergeTest;

// The cases share one database and one service, so each writes the settings it needs and seeds a
// session under its own id. Sessions merged by earlier cases are already Completed, which is why a
// run reports exactly 1.
TEST_F(MergeTest, EveryFilterCombinationMakesAReadableVideo) {
  // No file lies at this path, so the run finds no usable font, which is how the cases without
  // text are made.
  const fs::path no_font[] = {"/nonexistent/consola.ttf"};
  const struct {
    const char* id;
    const char* layout;
    bool two_cameras;
    const char* enhance;
    // Target height, with the width following at 16:9: 1080 turns 1280x720 into 1920x1080 and 360
    // shrinks it to 640x360. Without a value the size stays 1280x720.
    std::optional<std::uint32_t> upscale;
    bool font;
    int width;
    int height;
  } cases[] = {
      {"sbs-plain", "side_by_side", true, "off", std::nullopt, false, 1280, 720},
      {"sbs-text", "side_by_side", true, "off", std::nullopt, true, 1280, 720},
      {"pip-medium-text", "pip", true, "medium", std::nullopt, true, 1280, 720},
      {"pip-light", "pip", true, " Light ", std::nullopt, false, 1280, 720},
      {"sbs-strong-up", "side_by_side", true, "strong", 1080u, true, 1920, 1080},
      {"one-light-text", "pip", false, "light", std::nullopt, true, 1280, 720},
      {"one-down", "side_by_side", false, "off", 360u, false, 640, 360},
      {"one-plain", "pip", false, "off", std::nullopt, false, 1280, 720},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    processing.settings.processing.layout = c.layout;
    // Passed on unaltered, so the case spelled " Light " also checks that a capital and outer
    // spaces do not stop a merge.
    processing.settings.processing.enhance = c.enhance;
    processing.settings.processing.upscale_to_height = c.upscale;
    seed_session(c.id, c.two_cameras);
    auto handled = c.font ? run() : run(no_font);
    ASSERT_TRUE(handled.has_value()) << handled.error().message;
    EXPECT_EQ(*handled, 1u);
    EXPECT_EQ(session_status(c.id), "Completed");
    auto facts = testing::probe_video(final_path(c.id));
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->width, c.width);
    EXPECT_EQ(facts->height, c.height);
    EXPECT_NEAR(facts->duration_s, 2.0, 0.15);
  }
}

// The inset of picture in picture, cut out of the graph where scale2ref made it.
TEST_F(MergeTest, PictureInPictureInsetIsNineBySixteenAtFiftySixPercent) {
  std::string graph(ffmpeg::PICTURE_IN_PICTURE_GRAPH);
  // Everything from these two labels on is dropped. The inset is then mapped to the file, and the
  // base goes to nullsink because FFmpeg rejects a labelled output that nothing takes.
  graph = graph.substr(0, graph.find("[pip][base]")) + "[pip][base];[base]nullsink";
  // 56% of the height, and 9/16 of that for the width, both cut down to an even number: 720 gives
  // 403.2 and 226.8, so 402 and 226; 1080 gives 604.8 and 340.2, so 604 and 340.
  const struct {
    int base_height;
    int width;
    int height;
  } cases[] = {{720, 226, 402}, {1080, 340, 604}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base_height);
    const fs::path base = clips_dir_->path() / ("base" + std::to_string(c.base_height) + ".mkv");
    const fs::path inset = clips_dir_->path() / ("inset" + std::to_string(c.base_height) + ".mkv");
    testing::run_shell("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=" +
                       std::to_string(c.base_height * 16 / 9) + "x" +
                       std::to_string(c.base_height) +
                       ":rate=5 -t 1 -c:v libx264 -preset "
                       "ultrafast -y '" +
                       base.string() + "'");
    testing::run_shell("ffmpeg -nostdin -v error -i '" + base.string() + "' -i '" +
                       clips_.cam2.string() + "' -filter_complex \"" + graph +
                       "\" -map '[pip]' -c:v libx264 -preset ultrafast -y '" + inset.string() +
                       "'");
    auto facts = testing::probe_video(inset);
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->width, c.width);
    EXPECT_EQ(facts->height, c.height);
  }
}

}  // namespace
}  // namespace lumetra::application
