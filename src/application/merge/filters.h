#pragma once
// The filter chains that a merge adds after the camera layout: the optional
// denoise, sharpen and scale chain from the processing settings, and the text
// burnt into every final video (running date and time top left, tracking code
// top right, workstation and employee at the bottom). Pure texts for FFmpeg.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/ffmpeg/font_metrics.h"

namespace lumetra::application {

enum class EnhanceLevel { light, medium, strong };

// Only ASCII letters, digits, blank, "-", "." and "_" survive, at most 64 of
// them: nothing a person types can escape the filter's quoting.
std::string drawtext_safe_text(std::string_view text);

// The session start as the clock's origin: optional sign and decimal digits
// only; anything else, or a value outside 64 bits, is 0.
std::int64_t overlay_clock_origin(std::string_view started_at);

// One drawtext filter per drawn line: the clock, the tracking line and the
// bottom line (each on more lines when wrapped), placed by
// plan_overlay from the font's figures. The clock shows startedAt plus the
// frame time in the merge process's local time zone.
std::vector<std::string> build_overlay_lines(const std::filesystem::path& font,
                                             const ffmpeg::FontMetrics& metrics,
                                             std::string_view tracking_code,
                                             std::string_view workstation_code,
                                             std::string_view employee_code,
                                             std::int64_t started_at);

// The lines above joined by ",".
std::string build_overlay_filter(const std::filesystem::path& font,
                                 const ffmpeg::FontMetrics& metrics, std::string_view tracking_code,
                                 std::string_view workstation_code, std::string_view employee_code,
                                 std::int64_t started_at);

// "light", "medium" or "strong" after trimming and ASCII lower-casing; any
// other value ("off" included) is no enhancement.
std::optional<EnhanceLevel> parse_enhance_level(std::string_view enhance);

// Denoise and sharpen for the level, then a Lanczos scale to the height when
// one is set (any value, 0 included); nothing at all when neither applies.
std::optional<std::string> build_enhance_filter(std::optional<EnhanceLevel> level,
                                                std::optional<std::uint32_t> upscale_to_height);

}  // namespace lumetra::application
