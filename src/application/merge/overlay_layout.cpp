#include "application/merge/overlay_layout.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

namespace lumetra::application {
namespace {

using ffmpeg::FontMetrics;
using ffmpeg::TextExtent;

constexpr int CLOCK_SIZE = 52;
constexpr int TRACKING_SIZE = 52;
constexpr int BOTTOM_SIZE = 40;
constexpr int MARGIN_X = 40;
constexpr int MARGIN_Y = 36;
constexpr int BOX_BORDER = 16;  // drawtext's boxborderw: the box reaches this far around the text
constexpr int GAP = 8;          // between two boxes
// Lines are wrapped when they cannot be drawn at full size on a frame this wide.
constexpr int REFERENCE_WIDTH = 1280;
// Frames lower than this get proportionally smaller text.
constexpr int REFERENCE_HEIGHT = 720;
// drawtext rounds every glyph's advance and box to whole pixels.
constexpr int HEIGHT_ROUNDING = 2;

constexpr std::string_view DIGITS = "0123456789";

// Upper bound of a line's drawn width at font size `size` (an expression).
std::string width_at(const TextExtent& e, std::string_view size) {
  return fmt::format("(({})*{:.6f}+{})", size, e.width_em, e.glyphs);
}

std::string height_at(const TextExtent& e, std::string_view size) {
  return fmt::format("(({})*{:.6f}+{})", size, e.height_em, HEIGHT_ROUNDING);
}

// The largest font size at which the line is at most `room` pixels wide.
std::string fitting_size(const TextExtent& e, std::string_view room) {
  return fmt::format("(({})-{})/{:.6f}", room, e.glyphs, std::max(e.width_em, 0.01));
}

std::string min_of(std::string_view a, std::string_view b) {
  return fmt::format("min({},{})", a, b);
}

std::string full_size(int size) {
  return fmt::format("{}*min(1,h/{})", size, REFERENCE_HEIGHT);
}

const std::string ROOM = fmt::format("w-{}", 2 * MARGIN_X);

bool fits_reference(const TextExtent& e, int size) {
  return size * e.width_em + static_cast<double>(e.glyphs) <= REFERENCE_WIDTH - 2 * MARGIN_X;
}

// More lines would no longer leave room for the others on a 480-line frame.
constexpr std::size_t MAX_WRAPPED_LINES = 3;

// Cuts the text into `count` lines of about equal width, never inside the
// first `keep` bytes (the label) and never inside a character.
std::vector<std::string> split_even(const FontMetrics& metrics, const std::string& text,
                                    std::size_t keep, std::size_t count) {
  const double target = metrics.measure(text).width_em / static_cast<double>(count);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t line = 1; line < count; ++line) {
    std::size_t cut = std::max(start + 1, keep);
    // Grow the line while it stays within the target width.
    for (std::size_t next = cut + 1; next < text.size(); ++next) {
      if ((static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) continue;
      if (metrics.measure(text.substr(start, next - start)).width_em > target) break;
      cut = next;
    }
    while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
    if (cut >= text.size()) break;
    lines.push_back(text.substr(start, cut - start));
    start = cut;
  }
  lines.push_back(text.substr(start));
  return lines;
}

// How many lines the text needs to be drawn at full size in a 1280-wide frame.
std::size_t lines_needed(const FontMetrics& metrics, const std::string& text, std::size_t keep,
                         int size) {
  for (std::size_t count = 1; count < MAX_WRAPPED_LINES; ++count) {
    bool fits = true;
    for (const std::string& line : split_even(metrics, text, keep, count)) {
      fits = fits && fits_reference(metrics.measure(line), size);
    }
    if (fits) return count;
  }
  return MAX_WRAPPED_LINES;
}

// The size of all lines of one text: full, but no more than fits the frame's width.
std::string shared_size(std::string_view full, const std::vector<TextExtent>& lines) {
  std::string size(full);
  for (const TextExtent& line : lines) size = min_of(size, fitting_size(line, ROOM));
  return fmt::format("floor({})", size);
}

std::vector<TextExtent> measure_lines(const FontMetrics& metrics,
                                      const std::vector<std::string>& lines) {
  std::vector<TextExtent> extents;
  for (const std::string& line : lines) extents.push_back(metrics.measure(line));
  return extents;
}

// drawtext also works the size out once before the first frame, when the
// frame size is not known yet (0 or not a number): any valid size does then.
std::string once_sized(std::string_view size) {
  return fmt::format("if(gt(w,0),{},1)", size);
}

}  // namespace

OverlayPlan plan_overlay(const FontMetrics& metrics, const std::string& tracking_code,
                         const std::string& bottom_text) {
  OverlayPlan plan;

  // The clock is always 19 characters; every digit may be the widest one.
  const char digit = metrics.widest_of(DIGITS);
  std::string sample = "00/00/0000 00:00:00";
  std::replace(sample.begin(), sample.end(), '0', digit);
  TextExtent clock = metrics.measure(sample);
  clock.height_em = metrics.measure("0123456789/: ").height_em;
  const std::string top =
      fmt::format("floor({})", min_of(full_size(CLOCK_SIZE), fitting_size(clock, ROOM)));
  plan.clock = {"", std::to_string(MARGIN_X), std::to_string(MARGIN_Y), once_sized(top)};
  const std::string clock_width = width_at(clock, top);
  // The first line below the clock's box.
  const std::string second_row =
      fmt::format("{}+{}+{}", MARGIN_Y, height_at(clock, top), 2 * BOX_BORDER + GAP);

  const std::string tracking_text = std::string(TRACKING_LABEL) + tracking_code;
  const TextExtent tracking = metrics.measure(tracking_text);
  if (fits_reference(tracking, TRACKING_SIZE)) {
    // Beside the clock when both boxes fit in the width with a gap between them.
    const std::string beside = fmt::format("lte({},w-{}-{})", width_at(tracking, top),
                                           2 * MARGIN_X + 2 * BOX_BORDER + GAP, clock_width);
    const std::string own_size =
        fmt::format("floor({})", min_of(top, fitting_size(tracking, ROOM)));
    plan.tracking.push_back({
        tracking_text,
        fmt::format("if({},w-tw-{},{})", beside, MARGIN_X, MARGIN_X),
        fmt::format("if({},{},{})", beside, MARGIN_Y, second_row),
        once_sized(fmt::format("if({},{},{})", beside, top, own_size)),
    });
  } else {
    const std::size_t keep = TRACKING_LABEL.size() + 1;
    const auto texts = split_even(metrics, tracking_text, keep,
                                  lines_needed(metrics, tracking_text, keep, TRACKING_SIZE));
    const auto extents = measure_lines(metrics, texts);
    const std::string size = shared_size(top, extents);
    // Each line starts below the box of the one before.
    std::string y = second_row;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      plan.tracking.push_back({texts[i], std::to_string(MARGIN_X), y, once_sized(size)});
      y = fmt::format("{}+{}+{}", y, height_at(extents[i], size), 2 * BOX_BORDER + GAP);
    }
  }

  const std::size_t bottom_count = lines_needed(metrics, bottom_text, 1, BOTTOM_SIZE);
  const auto texts = split_even(metrics, bottom_text, 1, bottom_count);
  const auto extents = measure_lines(metrics, texts);
  const std::string size = shared_size(full_size(BOTTOM_SIZE), extents);
  // From the last line up, each line ends above the box of the one below it.
  std::string above;
  for (std::size_t i = texts.size(); i-- > 0;) {
    plan.bottom.insert(plan.bottom.begin(),
                       {texts[i], std::to_string(MARGIN_X),
                        fmt::format("h-th-{}{}", MARGIN_Y, above), once_sized(size)});
    above += fmt::format("-{}-{}", height_at(extents[i], size), 2 * BOX_BORDER + GAP);
  }
  return plan;
}

}  // namespace lumetra::application
