// The merge argument list: inputs, the filter argument and the fixed output
// options, from the filter chains and from a merge plan.

#include "infrastructure/ffmpeg/merge_command.h"

#include <gtest/gtest.h>

namespace {

using namespace lumetra::ffmpeg;
using Args = std::vector<std::string>;

// hstack needs inputs of equal height, so both cameras are scaled to 640x720 and the joined
// picture is 1280x720.
const std::string SBS =
    "[0:v]scale=640:720[left];[1:v]scale=640:720[right];[left][right]hstack=inputs=2";
// Camera 2 is turned a quarter clockwise and sized from camera 1's height. With ih = 720 the
// height is trunc(201.6)*2 = 402 and the width trunc(113.4)*2 = 226; halving, truncating and
// doubling keeps both even. The inset sits 40 pixels from the right edge, centred vertically.
const std::string PIP =
    "[1:v]transpose=1[rotated];[rotated][0:v]scale2ref=w='trunc(ih*0.56*9/16/2)*2':"
    "h='trunc(ih*0.56/2)*2'[pip][base];[base][pip]overlay=W-w-40:(H-h)/2";
// "-f mp4" is needed because FFmpeg otherwise picks the container from the file extension, and
// ".processing" names none.
const Args OUTPUT_OPTIONS{"-an",        "-c:v", "libx264", "-preset",
                          "veryfast",   "-crf", "27",      "-movflags",
                          "+faststart", "-f",   "mp4",     "/v/out.mp4.processing"};

// Takes the list by value, so appending the twelve output elements leaves the caller's list alone.
Args with_output(Args head) {
  head.insert(head.end(), OUTPUT_OPTIONS.begin(), OUTPUT_OPTIONS.end());
  return head;
}

// Output, preset and crf have to agree with OUTPUT_OPTIONS, or every expected list is wrong.
// Passing nullopt as camera2 selects the single camera form.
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

// Two inputs need -filter_complex, since -vf works on a single stream. With one camera the
// side_by_side flag has no effect: the cases pass both values and no layout filter appears. A
// filter piece is left out only when it is nullopt.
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
  // Two cameras take 4 input elements, 2 for the filter and 12 for the output, 18 in all; one
  // camera takes 2 + 2 + 12 = 16, or 14 without a filter. The indexes depend on the order of the
  // table above.
  EXPECT_EQ(build_merge_command(cases[0].in).size(), 18u);
  EXPECT_EQ(build_merge_command(cases[2].in).size(), 16u);
  EXPECT_EQ(build_merge_command(cases[5].in).size(), 14u);
}

// The preset is copied as it stands, with its spaces, and the crf becomes plain decimal text.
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
    // Stops the test before the fixed indexes below could run past a shorter list. After "-i" and
    // the camera come "-an", "-c:v", "libx264" and "-preset", which puts the preset at 6 and the
    // crf at 8.
    ASSERT_EQ(args.size(), 14u);
    EXPECT_EQ(args[6], c.preset);
    EXPECT_EQ(args[8], c.crf_text);
  }
}

// A plan's enhancement and overlay follow the layout in the one filter
// argument, in that order; a plan with neither has no filter with one camera.
TEST(MergeCommand, PlanFiltersFollowTheLayout) {
  // Tracking and bottom are left empty, so the overlay is one drawtext filter. The clock's text is
  // empty too, because what it shows is generated from clock_origin.
  const OverlayPlan clock_only{
      .font = "/f.ttf", .clock_origin = 7, .layout = {.clock = {"", "40", "36", "52"}}};
  // Once C++ has read the literal, colons between the arguments of pts are written \: and those
  // inside the time format \\\: because the format is itself an argument of an expansion that
  // splits at colons.
  const std::string overlay =
      "drawtext=fontfile='/f.ttf':text='%{pts\\:localtime\\:7\\:%d/%m/%Y "
      "%H\\\\\\:%M\\\\\\:%S}':x='40':y='36':fontsize='52':fontcolor=white:box=1:"
      "boxcolor=black@0.55:boxborderw=16";
  // Leaves enhancement, upscaling and overlay unset; each case switches on just the ones it tests.
  const auto plan = [](std::optional<std::filesystem::path> camera2, MergeLayout layout) {
    return MergePlan{.layout = layout,
                     .camera1 = "/t/s 1/cam1.mkv",
                     .camera2 = std::move(camera2),
                     .output = "/v/out.mp4.processing",
                     .preset = "veryfast",
                     .crf = 27};
  };
  const struct {
    const char* name;
    MergePlan plan;
    Args expected;
  } cases[] = {
      {"one camera, nothing to draw", plan(std::nullopt, MergeLayout::picture_in_picture),
       with_output({"-i", "/t/s 1/cam1.mkv"})},
      {"one camera, upscale to 0",
       [&] {
         auto p = plan(std::nullopt, MergeLayout::side_by_side);
         // Zero is a set value, not a missing one, so the scale filter still appears.
         p.upscale_to_height = 0;
         return p;
       }(),
       with_output({"-i", "/t/s 1/cam1.mkv", "-vf", "scale=-2:0:flags=lanczos"})},
      {"one camera, medium and the overlay",
       [&] {
         auto p = plan(std::nullopt, MergeLayout::side_by_side);
         p.enhance = EnhanceLevel::medium;
         p.overlay = clock_only;
         return p;
       }(),
       with_output(
           {"-i", "/t/s 1/cam1.mkv", "-vf", "hqdn3d=3:2:4:4,unsharp=5:5:1.0:5:5:0.0," + overlay})},
      {"side by side, strong",
       [&] {
         auto p = plan("/t/s 1/cam2.mkv", MergeLayout::side_by_side);
         p.enhance = EnhanceLevel::strong;
         return p;
       }(),
       with_output({"-i", "/t/s 1/cam1.mkv", "-i", "/t/s 1/cam2.mkv", "-filter_complex",
                    SBS + ",hqdn3d=4:3:6:6,unsharp=7:7:1.5:5:5:0.0"})},
      {"picture in picture, light, upscale and the overlay",
       [&] {
         // With everything on, the order is layout, enhancement, upscale, overlay. The text comes
         // last, so it is drawn on the upscaled picture and its font size is not scaled along with
         // the image.
         auto p = plan("/t/s 1/cam2.mkv", MergeLayout::picture_in_picture);
         p.enhance = EnhanceLevel::light;
         p.upscale_to_height = 1080;
         p.overlay = clock_only;
         return p;
       }(),
       with_output({"-i", "/t/s 1/cam1.mkv", "-i", "/t/s 1/cam2.mkv", "-filter_complex",
                    PIP + ",hqdn3d=2:1:2:3,unsharp=5:5:0.6:5:5:0.0,scale=-2:1080:flags=lanczos," +
                        overlay})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(build_merge_args(c.plan), c.expected) << c.name;
  }
}

}  // namespace
