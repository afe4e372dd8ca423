/*
 * Writes the filter text that a merge passes to FFmpeg. Overlay lines each become one drawtext
 * filter, with the font path and tracking text escaped on the way, and are then joined by commas
 * into a chain. The enhancement chain is built separately from a fixed table and an optional
 * scale. Overlay texts are expected to have been filtered before they reach the layout, as the
 * line builder does not filter them again.
 */
#include "infrastructure/ffmpeg/merge_filters.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>

namespace lumetra::ffmpeg {
namespace {

constexpr std::size_t SAFE_TEXT_LIMIT = 64;

// Quotes, colons, commas, backslashes and percent signs are left out because they mean something
// to the filter parser or to drawtext's text expansion.
bool is_safe_overlay_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
         c == '-' || c == '.' || c == '_';
}

// The drive colon of a Windows font path would end the fontfile option.
std::string escape_font_path(const std::filesystem::path& font) {
  std::string text = font.string();
  // Only the first colon is escaped, so "C:/fonts/a.ttf" becomes "C\:/fonts/a.ttf".
  if (auto colon = text.find(':'); colon != std::string::npos) text.replace(colon, 1, "\\:");
  return text;
}

std::string drawtext(std::string_view font, std::string_view text, std::string_view x,
                     std::string_view y, std::string_view size, std::string_view colour) {
  // The values go in as given, so callers must escape them first. The quotes around the
  // expressions keep a comma inside one, as in min(w,h), from ending the filter.
  return fmt::format(
      "drawtext=fontfile='{}':text='{}':x='{}':y='{}':fontsize='{}':fontcolor={}:box=1:"
      "boxcolor=black@0.55:boxborderw={}",
      font, text, x, y, size, colour, OVERLAY_BOX_BORDER);
}

// The label's colon would end the text option.
std::string escape_label_colon(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (c == ':') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

struct EnhanceFilters {
  std::string_view denoise;
  std::string_view sharpen;
};

// Indexed by the numeric value of EnhanceLevel, so the rows must keep the enum's order and a new
// level needs a row of its own.
constexpr std::array<EnhanceFilters, 3> ENHANCE_FILTERS{{
    {"hqdn3d=2:1:2:3", "unsharp=5:5:0.6:5:5:0.0"},
    {"hqdn3d=3:2:4:4", "unsharp=5:5:1.0:5:5:0.0"},
    {"hqdn3d=4:3:6:6", "unsharp=7:7:1.5:5:5:0.0"},
}};

}  // namespace

std::string drawtext_safe_text(std::string_view text) {
  std::string safe;
  for (char c : text) {
    // The limit counts characters kept, not characters read, so dropped ones use up no room: "Mã
    // 12" becomes "M 12", both bytes of "ã" being dropped.
    if (safe.size() == SAFE_TEXT_LIMIT) break;
    if (is_safe_overlay_char(c)) safe += c;
  }
  return safe;
}

std::vector<std::string> build_overlay_lines(const OverlayPlan& overlay) {
  const std::string font = escape_font_path(overlay.font);
  // Backslashes escape the colons once for the graph and once for the option parser.
  const std::string clock = fmt::format("%{{pts\\:localtime\\:{}\\:%d/%m/%Y %H\\\\\\:%M\\\\\\:%S}}",
                                        overlay.clock_origin);
  const OverlayLayout& layout = overlay.layout;
  std::vector<std::string> lines;
  lines.push_back(
      drawtext(font, clock, layout.clock.x, layout.clock.y, layout.clock.size, "white"));
  for (const OverlayLine& line : layout.tracking) {
    lines.push_back(
        drawtext(font, escape_label_colon(line.text), line.x, line.y, line.size, "0xC94F00"));
  }
  // Unlike the tracking lines, these are not escaped, so a colon in one would end the text option.
  for (const OverlayLine& line : layout.bottom) {
    lines.push_back(drawtext(font, line.text, line.x, line.y, line.size, "white"));
  }
  return lines;
}

std::string build_overlay_filter(const OverlayPlan& overlay) {
  return fmt::format("{}", fmt::join(build_overlay_lines(overlay), ","));
}

std::optional<std::string> build_enhance_filter(std::optional<EnhanceLevel> level,
                                                std::optional<std::uint32_t> upscale_to_height) {
  std::string chain;
  if (level) {
    const EnhanceFilters& filters = ENHANCE_FILTERS[static_cast<std::size_t>(*level)];
    chain = fmt::format("{},{}", filters.denoise, filters.sharpen);
  }
  if (upscale_to_height) {
    if (!chain.empty()) chain += ',';
    // A width of -2 makes FFmpeg keep the aspect ratio and round to an even number, as H.264 with
    // 4:2:0 colour requires: 1280x720 scaled to height 1080 becomes 1920 wide.
    chain += fmt::format("scale=-2:{}:flags=lanczos", *upscale_to_height);
  }
  // Returning nothing instead of an empty text keeps the merge command from adding an empty filter
  // to its list.
  if (chain.empty()) return std::nullopt;
  return chain;
}

}  // namespace lumetra::ffmpeg
