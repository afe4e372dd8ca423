/*
 * Assembles FFmpeg's arguments in two stages: the plan's enhancement and overlay settings are
 * first written out as filter text, then placed with the inputs, layout and encoder options in the
 * order FFmpeg expects.
 */
#include "infrastructure/ffmpeg/merge_command.h"

namespace lumetra::ffmpeg {
namespace {

std::string join_filters(const std::vector<std::string_view>& pieces) {
  std::string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += ',';
    joined += pieces[i];
  }
  return joined;
}

}  // namespace

std::vector<std::string> build_merge_command(const MergeCommandInput& input) {
  std::vector<std::string> args{"-i", input.camera1.string()};

  // These are views into the input and the layout constants, which must stay alive until the
  // pieces are joined.
  std::vector<std::string_view> filters;
  if (input.camera2) {
    args.insert(args.end(), {"-i", input.camera2->string()});
    filters.push_back(input.side_by_side ? SIDE_BY_SIDE_GRAPH : PICTURE_IN_PICTURE_GRAPH);
  }
  // The layout has to come first: its last filter leaves its output unlabelled, so after a comma
  // the next filter takes the combined picture.
  if (input.enhance) filters.push_back(*input.enhance);
  if (input.overlay) filters.push_back(*input.overlay);
  if (!filters.empty()) {
    // "-vf" accepts a graph with a single input, so one that reads both cameras needs
    // "-filter_complex".
    args.push_back(input.camera2 ? "-filter_complex" : "-vf");
    args.push_back(join_filters(filters));
  }

  args.insert(args.end(),
              {"-an", "-c:v", "libx264", "-preset", input.preset, "-crf", std::to_string(input.crf),
               "-movflags", "+faststart", "-f", "mp4", input.output.string()});
  return args;
}

std::vector<std::string> build_merge_args(const MergePlan& plan) {
  std::optional<std::string> overlay;
  if (plan.overlay) overlay = build_overlay_filter(*plan.overlay);
  return build_merge_command({
      .side_by_side = plan.layout == MergeLayout::side_by_side,
      .camera1 = plan.camera1,
      .camera2 = plan.camera2,
      .output = plan.output,
      .preset = plan.preset,
      .crf = plan.crf,
      .enhance = build_enhance_filter(plan.enhance, plan.upscale_to_height),
      .overlay = std::move(overlay),
  });
}

}  // namespace lumetra::ffmpeg
