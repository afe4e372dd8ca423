#pragma once
// What a merge makes of a job: its camera files in the configured layout, the
// configured enhancement, and the texts burnt into the video (running date
// and time top left, tracking code top right, workstation and employee at the
// bottom) with where each of their lines goes. The FFmpeg layer writes the
// command line from it (ffmpeg/merge_command.h).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "infrastructure/ffmpeg/font_metrics.h"
#include "infrastructure/ffmpeg/merge_command.h"
#include "records/db_rows.h"
#include "state/settings_model.h"

namespace lumetra::application {

// The session start as the clock's origin: optional sign and decimal digits
// only; anything else, or a value outside 64 bits, is 0.
std::int64_t overlay_clock_origin(std::string_view started_at);

// "light", "medium" or "strong" after trimming and ASCII lower-casing; any
// other value ("off" included) is no enhancement.
std::optional<ffmpeg::EnhanceLevel> parse_enhance_level(std::string_view enhance);

// "side_by_side" or "pip", exactly; nothing for any other value.
std::optional<ffmpeg::MergeLayout> parse_merge_layout(std::string_view layout);

// The overlay in `font`: the codes made safe for drawing, the workstation and
// employee joined by " | ", each line placed by layout_overlay from the
// font's figures, and the clock running from `clock_origin`.
ffmpeg::OverlayPlan overlay_plan(const std::filesystem::path& font,
                                 const ffmpeg::FontMetrics& metrics, std::string_view tracking_code,
                                 std::string_view workstation_code, std::string_view employee_code,
                                 std::int64_t clock_origin);

// The merge of the job's checked camera files into `output`; the overlay in
// the first font of the candidates that exists, none when none does. Nothing
// when the configured layout is unknown.
std::optional<ffmpeg::MergePlan> build_merge_plan(
    const state::AppSettings& settings, const records::MergeJob& job,
    const std::filesystem::path& camera1, const std::optional<std::filesystem::path>& camera2,
    const std::filesystem::path& output, std::span<const std::filesystem::path> font_candidates);

}  // namespace lumetra::application
