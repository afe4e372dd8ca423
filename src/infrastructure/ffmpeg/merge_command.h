#pragma once
// The FFmpeg argument list that turns the camera files of one packing session
// into the final MP4: one input per camera, the two cameras placed in one
// picture, the optional enhancement and text overlay chains drawn on the
// result, and fixed H.264 output options. The merge fills in a MergePlan;
// MergeCommandInput is the same with its filter chains already written out.
// Pure: starts nothing, touches no file, cannot fail.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/ffmpeg/merge_filters.h"

namespace lumetra::ffmpeg {

// Camera 1 on the left, camera 2 on the right, each squeezed to 640x720.
inline constexpr std::string_view SIDE_BY_SIDE_GRAPH =
    "[0:v]scale=640:720[left];[1:v]scale=640:720[right];[left][right]hstack=inputs=2";

// Camera 1 full size; camera 2 turned upright and scaled against camera 1's
// frame (in scale2ref `ih` is the reference's height) to 56 % of its height,
// 9:16, even sizes, 40 px from the right edge, centred vertically.
inline constexpr std::string_view PICTURE_IN_PICTURE_GRAPH =
    "[1:v]transpose=1[rotated];[rotated][0:v]scale2ref=w='trunc(ih*0.56*9/16/2)*2':"
    "h='trunc(ih*0.56/2)*2'[pip][base];[base][pip]overlay=W-w-40:(H-h)/2";

struct MergeCommandInput {
  bool side_by_side = true;  // false: picture in picture; unused with one camera
  std::filesystem::path camera1;
  std::optional<std::filesystem::path> camera2;
  std::filesystem::path output;  // the container is named by "-f mp4", not by the name
  std::string preset;            // passed exactly as configured
  std::uint32_t crf = 23;
  std::optional<std::string> enhance;  // chain of merge filters, drawn after the layout
  std::optional<std::string> overlay;  // drawtext chain, drawn last
};

// "-i" camera1 ["-i" camera2 "-filter_complex" layout[,enhance][,overlay]]
// or, with one camera, ["-vf" enhance[,overlay]], then "-an -c:v libx264
// -preset P -crf N -movflags +faststart -f mp4" output. No "-y": the caller
// removes a leftover output first.
std::vector<std::string> build_merge_command(const MergeCommandInput& input);

enum class MergeLayout { side_by_side, picture_in_picture };

struct MergePlan {
  MergeLayout layout = MergeLayout::side_by_side;  // unused with one camera
  std::filesystem::path camera1{};
  std::optional<std::filesystem::path> camera2{};
  std::filesystem::path output{};
  std::string preset{};
  std::uint32_t crf = 23;
  std::optional<EnhanceLevel> enhance{};
  std::optional<std::uint32_t> upscale_to_height{};
  std::optional<OverlayPlan> overlay{};  // no text without a font
};

// build_merge_command with the plan's enhancement chain (build_enhance_filter)
// and overlay (build_overlay_filter).
std::vector<std::string> build_merge_args(const MergePlan& plan);

}  // namespace lumetra::ffmpeg
