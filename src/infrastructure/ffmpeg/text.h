#pragma once
// Reading FFmpeg's text output (made valid UTF-8 with base::decode_utf8_lossy
// first): lines, and words split at Unicode white space.

#include <string_view>
#include <vector>

namespace lumetra::ffmpeg {

// Lines end at a line feed, a carriage return before it is dropped; a last
// line without a line feed counts, an empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

// Words of valid UTF-8 text, separated by characters with the White_Space property.
std::vector<std::string_view> split_whitespace(std::string_view text);

}  // namespace lumetra::ffmpeg
