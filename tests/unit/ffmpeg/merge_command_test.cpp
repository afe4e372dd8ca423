// The merge argument list: inputs, the filter argument and the fixed output options.

#include "infrastructure/ffmpeg/merge_command.h"

#include <gtest/gtest.h>

namespace {

using namespace lumetra::ffmpeg;
using Args = std::vector<std::string>;

const std::string SBS =
    "[0:v]scale=640:720[left];[1:v]scale=640:720[right];[left][right]hstack=inputs=2";
const std::string PIP =
    "[1:v]transpose=1[rotated];[rotated][0:v]scale2ref=w='trunc(ih*0.56*9/16/2)*2':"
    "h='trunc(ih*0.56/2)*2'[pip][base];[base][pip]overlay=W-w-40:(H-h)/2";
const Args OUTPUT_OPTIONS{"-an",        "-c:v", "libx264", "-preset",
                          "veryfast",   "-crf", "27",      "-movflags",
                          "+faststart", "-f",   "mp4",     "/v/out.mp4.processing"};

Args with_output(Args head) {
  head.insert(head.end(), OUTPUT_OPTIONS.begin(), OUTPUT_OPTIONS.end());
  return head;
}

MergeCommandInput input(std::optional<std::filesystem::path> camera2, bool side_by_side = true) {
  return {.side_by_side = side_by_side,
          .camera1 = "/t/s 1/cam1.mkv",
          .camera2 = std::move(camera2),
          .output = "/v/out.mp4.processing",
          .preset = "veryfast",
          .crf = 27,
          .enhance = std::nullopt,
          .overlay = std::nullopt};
}

TEST(MergeCommand, LayoutsAndFilterPieces) {
  const std::string enhance = "hqdn3d=3:2:4:4,unsharp=5:5:1.0:5:5:0.0";
  const std::string overlay = "drawtext=x";
  const struct {
    const char* name;
    MergeCommandInput in;
    Args expected;
  } cases[] = {
      {"two cameras side by side, no filters", input("/t/s 1/cam2,b.mkv"),
       with_output({"-i", "/t/s 1/cam1.mkv", "-i", "/t/s 1/cam2,b.mkv", "-filter_complex", SBS})},
      {"two cameras pip, enhance then overlay",
       [&] {
         auto in = input("/t/s 1/cam2.mkv", false);
         in.enhance = enhance;
         in.overlay = overlay;
         return in;
       }(),
       with_output({"-i", "/t/s 1/cam1.mkv", "-i", "/t/s 1/cam2.mkv", "-filter_complex",
                    PIP + "," + enhance + "," + overlay})},
      {"one camera, overlay only",
       [&] {
         auto in = input(std::nullopt, false);
         in.overlay = overlay;
         return in;
       }(),
       with_output({"-i", "/t/s 1/cam1.mkv", "-vf", overlay})},
      {"one camera, enhance only",
       [&] {
         auto in = input(std::nullopt);
         in.enhance = enhance;
         return in;
       }(),
       with_output({"-i", "/t/s 1/cam1.mkv", "-vf", enhance})},
      {"one camera, both",
       [&] {
         auto in = input(std::nullopt);
         in.enhance = enhance;
         in.overlay = overlay;
         return in;
       }(),
       with_output({"-i", "/t/s 1/cam1.mkv", "-vf", enhance + "," + overlay})},
      {"one camera, no filter at all", input(std::nullopt, false),
       with_output({"-i", "/t/s 1/cam1.mkv"})},
      {"a present but empty piece is kept",
       [&] {
         auto in = input("/c2.mkv");
         in.enhance = "";
         return in;
       }(),
       with_output({"-i", "/t/s 1/cam1.mkv", "-i", "/c2.mkv", "-filter_complex", SBS + ","})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(build_merge_command(c.in), c.expected) << c.name;
  }
  EXPECT_EQ(build_merge_command(cases[0].in).size(), 18u);
  EXPECT_EQ(build_merge_command(cases[2].in).size(), 16u);
  EXPECT_EQ(build_merge_command(cases[5].in).size(), 14u);
}

TEST(MergeCommand, PresetAndCrfAsConfigured) {
  const struct {
    const char* preset;
    std::uint32_t crf;
    const char* crf_text;
  } cases[] = {{"veryfast", 27, "27"}, {" slow ", 1, "1"}, {"medium", 51, "51"}};
  for (const auto& c : cases) {
    auto in = input(std::nullopt);
    in.preset = c.preset;
    in.crf = c.crf;
    const Args args = build_merge_command(in);
    ASSERT_EQ(args.size(), 14u);
    EXPECT_EQ(args[6], c.preset);
    EXPECT_EQ(args[8], c.crf_text);
  }
}

}  // namespace
