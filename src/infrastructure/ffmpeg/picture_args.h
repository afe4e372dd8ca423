#pragma once
// The command lines of a camera try-out that no longer read the camera: the
// picture taken out of a test clip, and ffprobe's look at a picture.

#include <filesystem>
#include <string>
#include <vector>

namespace lumetra::ffmpeg {

// One picture, 960 wide, from the clip into `picture` (overwritten).
std::vector<std::string> build_test_frame_args(const std::filesystem::path& clip,
                                               const std::filesystem::path& picture);

// ffprobe's width, height and codec of the picture's first video stream, as JSON.
std::vector<std::string> build_probe_picture_args(const std::filesystem::path& picture);

}  // namespace lumetra::ffmpeg
