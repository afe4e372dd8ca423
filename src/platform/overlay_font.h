#pragma once
// The font file for the text burnt into merged videos: the Windows fonts
// first (where the program also runs), then DejaVu Sans Mono and DejaVu Sans
// as Debian's fonts-dejavu-core installs them.

#include <filesystem>
#include <optional>
#include <span>

namespace lumetra::platform {

// In order of preference.
std::span<const std::filesystem::path> overlay_font_candidates();

// The first candidate that exists at this moment (nothing else is checked), or
// nothing when none does.
std::optional<std::filesystem::path> find_overlay_font(
    std::span<const std::filesystem::path> candidates = overlay_font_candidates());

}  // namespace lumetra::platform
