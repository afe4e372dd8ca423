/*
 * Builds the FFmpeg filter texts of a merge: the burnt-in overlay and the optional enhancement
 * chain. For the overlay, typed codes are first reduced to a small character set, plan_overlay
 * then places and sizes the lines, and drawtext turns each planned line into one filter, with
 * label colons escaped only after planning. The enhancement chain is built separately, from a
 * parsed level and a target height.
 */
#include "application/merge/filters.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <limits>

#include "application/merge/overlay_layout.h"
#include "base/text.h"

namespace lumetra::application {
namespace {

constexpr std::size_t SAFE_TEXT_LIMIT = 64;
// The border of 16 must equal BOX_BORDER in overlay_layout.cpp, which spaces the lines by it.
constexpr std::string_view BOX_STYLE = "box=1:boxcolor=black@0.55:boxborderw=16";

// Explicit ranges keep the test independent of the locale and reject every byte of a multi-byte
// UTF-8 character.
bool is_safe_overlay_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
         c == '-' || c == '.' || c == '_';
}

// The drive colon of a Windows font path would end the fontfile option.
std::string escape_font_path(const std::filesystem::path& font) {
  std::string text = font.string();
  if (auto colon = text.find(':'); colon != std::string::npos) text.replace(colon, 1, "\\:");
  return text;
}

std::string drawtext(std::string_view font, std::string_view text, std::string_view x,
                     std::string_view y, std::string_view size, std::string_view colour) {
  // The quotes keep the commas in position and size expressions, such as min(a,b), from being read
  // as filter separators.
  return fmt::format("drawtext=fontfile='{}':text='{}':x='{}':y='{}':fontsize='{}':fontcolor={}:{}",
                     font, text, x, y, size, colour, BOX_STYLE);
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

// Indexed by EnhanceLevel's numeric value, so the rows must stay in the order light, medium,
// strong.
constexpr std::array<EnhanceFilters, 3> ENHANCE_FILTERS{{
    {"hqdn3d=2:1:2:3", "unsharp=5:5:0.6:5:5:0.0"},
    {"hqdn3d=3:2:4:4", "unsharp=5:5:1.0:5:5:0.0"},
    {"hqdn3d=4:3:6:6", "unsharp=7:7:1.5:5:5:0.0"},
}};

}  // namespace

std::string drawtext_safe_text(std::string_view text) {
  std::string safe;
  for (char c : text) {
    // The limit counts kept characters, so dropped ones use none of it: "AB'12:3" becomes "AB123".
    if (safe.size() == SAFE_TEXT_LIMIT) break;
    if (is_safe_overlay_char(c)) safe += c;
  }
  return safe;
}

std::int64_t overlay_clock_origin(std::string_view started_at) {
  std::string_view digits = started_at;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // A lone sign leaves no digits and gives 0, as an empty text does.
  if (digits.empty()) return 0;
  // Accumulate towards the sign so that the lowest value fits as well.
  std::int64_t value = 0;
  constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    const int digit = c - '0';
    if (negative) {
      // Checked before multiplying, since signed overflow is undefined. At -922337203685477580 the
      // digit 8 still fits and gives the lowest value; for 9 the bound becomes
      // -922337203685477579, so the result is 0.
      if (value < (MIN + digit) / 10) return 0;
      value = value * 10 - digit;
    } else {
      // The same bound upwards: after 922337203685477580 a 7 is accepted and an 8 is not.
      if (value > (MAX - digit) / 10) return 0;
      value = value * 10 + digit;
    }
  }
  return value;
}

std::vector<std::string> build_overlay_lines(const std::filesystem::path& font,
                                             const ffmpeg::FontMetrics& metrics,
                                             std::string_view tracking_code,
                                             std::string_view workstation_code,
                                             std::string_view employee_code,
                                             std::int64_t started_at) {
  const std::string font_text = escape_font_path(font);
  // Backslashes escape the colons once for the graph and once for the option parser.
  const std::string clock =
      fmt::format("%{{pts\\:localtime\\:{}\\:%d/%m/%Y %H\\\\\\:%M\\\\\\:%S}}", started_at);
  // Planning works on unescaped text, so that backslashes are neither measured nor split from
  // their colon when a line is wrapped.
  const OverlayPlan plan = plan_overlay(
      metrics, drawtext_safe_text(tracking_code),
      drawtext_safe_text(workstation_code) + " | " + drawtext_safe_text(employee_code));
  std::vector<std::string> lines;
  // The plan leaves the clock's text empty; the expression built above is drawn instead.
  lines.push_back(drawtext(font_text, clock, plan.clock.x, plan.clock.y, plan.clock.size, "white"));
  for (const OverlayLine& line : plan.tracking) {
    lines.push_back(
        drawtext(font_text, escape_label_colon(line.text), line.x, line.y, line.size, "0xC94F00"));
  }
  // These lines need no colon escape: the filtered codes and the " | " separator cannot contain
  // one.
  for (const OverlayLine& line : plan.bottom) {
    lines.push_back(drawtext(font_text, line.text, line.x, line.y, line.size, "white"));
  }
  return lines;
}

std::string build_overlay_filter(const std::filesystem::path& font,
                                 const ffmpeg::FontMetrics& metrics, std::string_view tracking_code,
                                 std::string_view workstation_code, std::string_view employee_code,
                                 std::int64_t started_at) {
  return fmt::format("{}",
                     fmt::join(build_overlay_lines(font, metrics, tracking_code, workstation_code,
                                                   employee_code, started_at),
                               ","));
}

std::optional<EnhanceLevel> parse_enhance_level(std::string_view enhance) {
  const std::string level = base::trim_and_ascii_lower(enhance);
  if (level == "light") return EnhanceLevel::light;
  if (level == "medium") return EnhanceLevel::medium;
  if (level == "strong") return EnhanceLevel::strong;
  return std::nullopt;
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
    // Width -2 keeps the aspect ratio and makes the width even. With medium and 1080 the chain is
    // "hqdn3d=3:2:4:4,unsharp=5:5:1.0:5:5:0.0,scale=-2:1080:flags=lanczos".
    chain += fmt::format("scale=-2:{}:flags=lanczos", *upscale_to_height);
  }
  if (chain.empty()) return std::nullopt;
  return chain;
}

}  // namespace lumetra::application
