/*
 * Builds the FFmpeg arguments for DirectShow listings and reads the text they print. Devices are
 * found by a line scan that remembers which section it is in, while modes are read from one line
 * at a time with no state in between. Lines that do not fit are skipped instead of failing the
 * listing, so unrelated FFmpeg output may surround the useful lines. The number readers accept a
 * token only when all of it is consumed.
 */
#include "infrastructure/capture/dshow.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "base/text.h"
#include "infrastructure/ffmpeg/text.h"

namespace lumetra::capture {
namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// An optional "+", then digits only, within 32 bits.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  // from_chars takes no plus sign, so one is removed by hand; a second one is then refused as a
  // non-digit.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text left over and overflow both fail: "640p" stops early, and 4294967296 is one past the
  // range.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The whole text as a decimal floating-point number; "inf", "infinity" and
// "nan" in any case included.
std::optional<double> parse_double(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // Without this check "+-5" would read as -5, because from_chars does accept a minus.
    if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end is checked before the range error because from_chars moves it past the whole number
  // even then. "1e999" goes on to strtod, while "1e999x" is refused here.
  if (end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // Beyond the range of a double: strtod gives the infinity or the zero.
    return std::strtod(std::string(text).c_str(), nullptr);
  }
  if (error != std::errc{}) return std::nullopt;
  return value;
}

// Nothing is returned when the marker is missing, but an empty view when no word follows it. The
// view points into `line` and lives no longer than that text.
std::optional<std::string_view> first_word_after(std::string_view line, std::string_view marker) {
  const auto at = line.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  const auto words = ffmpeg::split_whitespace(line.substr(at + marker.size()));
  if (words.empty()) return std::string_view{};
  return words.front();
}

// The first word with either key wins, in the order of the line.
std::string mode_format(std::string_view line) {
  for (std::string_view word : ffmpeg::split_whitespace(line)) {
    for (std::string_view key : {std::string_view("vcodec="), std::string_view("pixel_format=")}) {
      if (word.starts_with(key)) return std::string(word.substr(key.size()));
    }
  }
  return "unknown";
}

// For "pixel_format=yuyv422 min s=640x480 fps=5 max s=640x480 fps=30" the result is 640x480 at 5
// with format yuyv422, as both searches stop at the first match.
std::optional<CaptureMode> parse_mode_line(std::string_view line) {
  const auto size_at = line.find(" s=");
  if (size_at == std::string_view::npos) return std::nullopt;
  // The 3 is the length of " s=". The size must be followed by a blank, so a line that ends right
  // after it gives no mode.
  const std::string_view after_size = line.substr(size_at + 3);
  const auto blank = after_size.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view size = after_size.substr(0, blank);
  const auto x = size.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto width = parse_u32(size.substr(0, x));
  const auto height = parse_u32(size.substr(x + 1));
  if (!width || !height) return std::nullopt;

  const auto fps_token = first_word_after(line, " fps=");
  if (!fps_token) return std::nullopt;
  // An empty token reads as 0 and is dropped with the real zero rates below.
  const std::uint32_t fps = parse_frame_rate(*fps_token);
  if (fps == 0) return std::nullopt;
  return CaptureMode{*width, *height, fps, mode_format(line)};
}

}  // namespace

std::vector<std::string> build_list_devices_args() {
  return {"-hide_banner", "-list_devices", "true", "-f", "dshow", "-i", "dummy"};
}

std::vector<std::string> build_list_options_args(std::string_view device_name) {
  return {"-hide_banner",
          "-f",
          "dshow",
          "-list_options",
          "true",
          "-i",
          "video=" + std::string(device_name)};
}

std::vector<std::string> build_dshow_input_args(std::string_view device_name, std::uint32_t width,
                                                std::uint32_t height, std::uint32_t fps) {
  return {"-f",          "dshow",
          "-rtbufsize",  "256M",
          "-video_size", std::to_string(width) + "x" + std::to_string(height),
          "-framerate",  std::to_string(fps),
          "-i",          "video=" + std::string(device_name)};
}

std::vector<std::string> parse_dshow_devices(std::string_view text) {
  std::vector<std::string> names;
  // Starts false, so in a layout without section headers only the "(video)" mark lets a name in.
  bool in_video_section = false;
  for (std::string_view raw : ffmpeg::split_lines(text)) {
    const std::string_view line = base::trim_white_space(raw);
    if (contains(line, "DirectShow video devices")) {
      in_video_section = true;
      continue;
    }
    if (contains(line, "DirectShow audio devices")) {
      in_video_section = false;
      continue;
    }
    // Such a line carries a quoted text of its own, which would otherwise be listed as one more
    // device.
    if (contains(line, "Alternative name")) continue;
    const auto open = line.find('"');
    if (open == std::string_view::npos) continue;
    const auto close = line.find('"', open + 1);
    if (close == std::string_view::npos) continue;
    const std::string_view name = line.substr(open + 1, close - open - 1);
    if (name.empty()) continue;
    // An audio device is dropped here: its section has cleared the flag, and its line lacks the
    // mark.
    if (!in_video_section && !line.ends_with("(video)")) continue;
    if (std::ranges::find(names, name) == names.end()) names.emplace_back(name);
  }
  return names;
}

std::vector<CaptureMode> parse_dshow_modes(std::string_view text) {
  std::vector<CaptureMode> modes;
  for (std::string_view line : ffmpeg::split_lines(text)) {
    auto mode = parse_mode_line(line);
    if (mode && std::ranges::find(modes, *mode) == modes.end()) modes.push_back(std::move(*mode));
  }
  return modes;
}

std::uint32_t parse_frame_rate(std::string_view token) {
  std::optional<double> value;
  if (const auto slash = token.find('/'); slash != std::string_view::npos) {
    const auto numerator = parse_double(token.substr(0, slash));
    const auto denominator = parse_double(token.substr(slash + 1));
    // "30000/1001" gives 29.97. With a denominator of zero, below zero or not a number, `value`
    // stays empty; the whole token is then tried, fails at the slash and ends as 0.
    if (numerator && denominator && *denominator > 0) value = *numerator / *denominator;
  }
  if (!value) value = parse_double(token);
  // "inf/inf" divides to a NaN, which must not reach the comparisons below, as it would pass both.
  if (!value || std::isnan(*value)) return 0;
  const double rounded = std::round(*value);
  if (rounded <= 0) return 0;
  // The cap comes before the cast, because converting a double outside the target range is
  // undefined. Infinity ends here too.
  if (rounded >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(rounded);
}

}  // namespace lumetra::capture
