#pragma once
// The filter chains a merge draws after the camera layout: the optional
// denoise, sharpen and scale chain, and the texts burnt into every final video
// (running date and time, tracking code, workstation and employee), each line
// placed where the overlay plan says. Pure texts for FFmpeg.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::ffmpeg {

enum class EnhanceLevel { light, medium, strong };

// How far the half-dark box of a drawn line reaches around its text, in pixels.
inline constexpr int OVERLAY_BOX_BORDER = 16;

// One drawn line: its text (unescaped) and FFmpeg expressions for x, y and
// the font size, over the frame size (w, h) and the line's own drawn size (tw, th).
struct OverlayLine {
  std::string text{};
  std::string x{};
  std::string y{};
  std::string size{};
  friend bool operator==(const OverlayLine&, const OverlayLine&) = default;
};

// Where each line of the overlay goes.
struct OverlayLayout {
  OverlayLine clock{};                  // text empty: the running clock is drawn there
  std::vector<OverlayLine> tracking{};  // one line, more when wrapped
  std::vector<OverlayLine> bottom{};    // one line, more when wrapped
  friend bool operator==(const OverlayLayout&, const OverlayLayout&) = default;
};

// The overlay of one video. The texts of `layout` must have passed
// drawtext_safe_text (the tracking lines may add a label with a colon).
struct OverlayPlan {
  std::filesystem::path font{};
  // The clock shows this (Unix seconds) plus the frame time, in the merge
  // process's local time zone.
  std::int64_t clock_origin = 0;
  OverlayLayout layout{};
  friend bool operator==(const OverlayPlan&, const OverlayPlan&) = default;
};

// Only ASCII letters, digits, blank, "-", "." and "_" survive, at most 64 of
// them: nothing a person types can escape the filter's quoting.
std::string drawtext_safe_text(std::string_view text);

// One drawtext filter per line: the clock (white), the tracking lines
// (orange) and the bottom lines (white), each on a half-dark box.
std::vector<std::string> build_overlay_lines(const OverlayPlan& overlay);

// The lines above joined by ",".
std::string build_overlay_filter(const OverlayPlan& overlay);

// Denoise and sharpen for the level, then a Lanczos scale to the height when
// one is set (any value, 0 included); nothing at all when neither applies.
std::optional<std::string> build_enhance_filter(std::optional<EnhanceLevel> level,
                                                std::optional<std::uint32_t> upscale_to_height);

}  // namespace lumetra::ffmpeg
