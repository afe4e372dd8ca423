#pragma once
// Containment of a path in a storage root. Every path taken from the database,
// the settings or the UI passes this check before it is used, and callers act
// on the returned path only.

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

namespace lumetra::platform {

enum class StoragePathError { OutsideRoot };

inline constexpr std::string_view STORAGE_PATH_ERROR_MESSAGE = "path is outside storage root";

constexpr std::string_view message(StoragePathError) {
  return STORAGE_PATH_ERROR_MESSAGE;
}

// The canonical form of an existing path: absolute, links followed, as the
// kernel resolves it. Nothing for an empty path or one that cannot be resolved.
std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// Whether `path` is `root` or lies below it, compared whole component by
// component (videos2 is not inside videos). The paths are compared as given:
// pass canonical forms.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& root);

// Returns the canonical form of the deepest existing ancestor of `candidate`
// (links followed) with the rest of `candidate` applied to it by text ("."
// skipped, ".." removes a component, names appended), when that lies inside
// the canonical `root`, compared whole component by component (videos2 is not
// inside videos). The candidate need not exist. A dangling link fails, and a
// ".." in the missing part is followed by a second resolution, so that no link
// leads the returned path out of the root. Every failure, a missing root
// included, is OutsideRoot.
std::expected<std::filesystem::path, StoragePathError> resolve_inside_root(
    const std::filesystem::path& root, const std::filesystem::path& candidate);

}  // namespace lumetra::platform
