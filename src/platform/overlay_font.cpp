/*
 * Lists font paths in order of preference and returns the first that exists.
 */
#include "platform/overlay_font.h"

#include <array>
#include <system_error>

namespace lumetra::platform {

std::span<const std::filesystem::path> overlay_font_candidates() {
  // Static, so the returned span still points at live paths after the function ends.
  static const std::array<std::filesystem::path, 5> candidates{
      "C:/Windows/Fonts/consola.ttf",
      "C:/Windows/Fonts/arial.ttf",
      "C:/Windows/Fonts/segoeui.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
  };
  return candidates;
}

std::optional<std::filesystem::path> find_overlay_font(
    std::span<const std::filesystem::path> candidates) {
  for (const std::filesystem::path& candidate : candidates) {
    // With an error_code, a candidate that cannot be examined counts as absent instead of
    // throwing.
    std::error_code ec;
    if (std::filesystem::exists(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

}  // namespace lumetra::platform
