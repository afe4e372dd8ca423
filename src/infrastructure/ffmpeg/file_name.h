#pragma once

#include <string>
#include <string_view>

namespace lumetra::ffmpeg {

// Turns text from people or devices (codes, camera names) into one safe
// file-name component that is valid on Windows and Linux alike: never empty,
// no path separator, no reserved device name, no trailing full stop or blank.
std::string sanitize_file_component(std::string_view text);

}  // namespace lumetra::ffmpeg
