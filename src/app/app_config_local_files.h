#pragma once
// What the local-file protocol may serve: the live preview images of a
// recording, nothing else under the temporary root (the FFmpeg logs beside
// them hold camera passwords).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::app {

// The file names the page may load through the local-file protocol.
inline constexpr std::string_view PREVIEW_FILE_NAMES[] = {"cam1-preview.jpg", "cam2-preview.jpg"};

// The path of the preview image that a local-file request names, or nothing.
// `request_path` is the URL path: "/" followed by the percent-encoded
// absolute path. The file must exist and, links resolved, be a preview image
// directly inside `<scope root>/<session id>/` for one of the scope roots.
std::optional<std::filesystem::path> resolve_local_file_request(
    const std::vector<std::string>& scope, std::string_view request_path);

}  // namespace lumetra::app
