#pragma once
// Finds the FFmpeg and ffprobe executables: shipped beside the program under
// one of a few names, else the tool of that name on PATH.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::ffmpeg {

inline constexpr std::string_view SIDECAR_TARGET_TRIPLE = "x86_64-unknown-linux-gnu";

// Where to look besides the resource folder.
struct SidecarSearch {
  std::optional<std::filesystem::path> executable;  // the running program
  std::optional<std::string> path_variable;         // PATH; nothing: the system default
};

// The shipped candidates in the order they are tried.
std::vector<std::filesystem::path> sidecar_candidates(
    const std::filesystem::path& resource_folder, std::string_view name,
    const std::optional<std::filesystem::path>& executable);

// The first candidate that is a regular file, else the executable of that name
// on PATH, else the first candidate although it does not exist. Never fails.
std::filesystem::path resolve_sidecar(const std::filesystem::path& resource_folder,
                                      std::string_view name, const SidecarSearch& search);

// The same with the running program's path and this process's PATH.
std::filesystem::path resolve_sidecar(const std::filesystem::path& resource_folder,
                                      std::string_view name);

}  // namespace lumetra::ffmpeg
