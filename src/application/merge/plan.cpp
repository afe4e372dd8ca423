/*
 * Turns settings strings and the fields of a merge job into one value describing the merge.
 * build_merge_plan drives the rest: the layout decides whether there is a plan at all, the
 * enhancement is an optional extra, and the overlay is added only once a font has been found. The
 * helpers keep no state between calls and report bad input through their return value, as 0 or an
 * empty optional.
 */
#include "application/merge/plan.h"

#include <limits>

#include "application/merge/overlay_layout.h"
#include "base/text.h"
#include "platform/overlay_font.h"

namespace lumetra::application {

std::int64_t overlay_clock_origin(std::string_view started_at) {
  std::string_view digits = started_at;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // Catches an empty text and a lone "+" or "-", which would otherwise reach the end of the loop
  // without a digit having been seen.
  if (digits.empty()) return 0;
  // Accumulate towards the sign so that the lowest value fits as well.
  std::int64_t value = 0;
  constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    const int digit = c - '0';
    if (negative) {
      // The bound is tested before multiplying, because signed overflow is undefined. Division
      // truncates towards zero: at -922337203685477580 a next digit 8 gives the bound
      // -922337203685477580 and passes, yielding exactly the lowest value, while a 9 gives
      // -922337203685477579 and the result is 0. The positive branch mirrors this, with 7 as the
      // last digit that fits.
      if (value < (MIN + digit) / 10) return 0;
      value = value * 10 - digit;
    } else {
      if (value > (MAX - digit) / 10) return 0;
      value = value * 10 + digit;
    }
  }
  return value;
}

std::optional<ffmpeg::EnhanceLevel> parse_enhance_level(std::string_view enhance) {
  const std::string level = base::trim_and_ascii_lower(enhance);
  if (level == "light") return ffmpeg::EnhanceLevel::light;
  if (level == "medium") return ffmpeg::EnhanceLevel::medium;
  if (level == "strong") return ffmpeg::EnhanceLevel::strong;
  return std::nullopt;
}

// Unlike the enhancement, the text is neither trimmed nor lower-cased, so "PIP" is unknown, and
// build_merge_plan then returns no plan.
std::optional<ffmpeg::MergeLayout> parse_merge_layout(std::string_view layout) {
  if (layout == "side_by_side") return ffmpeg::MergeLayout::side_by_side;
  if (layout == "pip") return ffmpeg::MergeLayout::picture_in_picture;
  return std::nullopt;
}

ffmpeg::OverlayPlan overlay_plan(const std::filesystem::path& font,
                                 const ffmpeg::FontMetrics& metrics, std::string_view tracking_code,
                                 std::string_view workstation_code, std::string_view employee_code,
                                 std::int64_t clock_origin) {
  // The codes are cleaned before layout_overlay sees them, so that it measures the text that will
  // be drawn. The separator is added after the cleaning: "WS1" and "E7", if unchanged by it,
  // become "WS1 | E7".
  return {font, clock_origin,
          layout_overlay(metrics, ffmpeg::drawtext_safe_text(tracking_code),
                         ffmpeg::drawtext_safe_text(workstation_code) + " | " +
                             ffmpeg::drawtext_safe_text(employee_code))};
}

std::optional<ffmpeg::MergePlan> build_merge_plan(
    const state::AppSettings& settings, const records::MergeJob& job,
    const std::filesystem::path& camera1, const std::optional<std::filesystem::path>& camera2,
    const std::filesystem::path& output, std::span<const std::filesystem::path> font_candidates) {
  // Checked first, so an unknown layout ends the call before any font is looked for or loaded.
  const std::optional<ffmpeg::MergeLayout> layout = parse_merge_layout(settings.processing.layout);
  if (!layout) return std::nullopt;
  ffmpeg::MergePlan plan{
      .layout = *layout,
      .camera1 = camera1,
      .camera2 = camera2,
      .output = output,
      .preset = settings.processing.preset,
      .crf = settings.processing.crf,
      .enhance = parse_enhance_level(settings.processing.enhance),
      .upscale_to_height = settings.processing.upscale_to_height,
      .overlay = std::nullopt,
  };
  if (auto font = platform::find_overlay_font(font_candidates)) {
    // A font FreeType cannot read is still handed to FFmpeg; the layout then
    // assumes glyphs as wide and high as ordinary fonts can have them.
    auto metrics = ffmpeg::FontMetrics::load(*font);
    plan.overlay = overlay_plan(*font, metrics ? *metrics : ffmpeg::FontMetrics::conservative(),
                                job.tracking_code, job.workstation_code, job.employee_code,
                                overlay_clock_origin(job.started_at));
  }
  return plan;
}

}  // namespace lumetra::application
