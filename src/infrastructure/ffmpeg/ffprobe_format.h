#pragma once
// Reads the duration and size from ffprobe's JSON report ("-of json").

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace lumetra::ffmpeg {

struct MediaInfo {
  int64_t duration_ms = 0;
  int64_t size_bytes = 0;
  friend bool operator==(const MediaInfo&, const MediaInfo&) = default;
};

// The duration (milliseconds, truncated) and size of the report's "format",
// or the first failure: the JSON reader's text, "missing format", "missing
// duration", a number error, "missing size", "invalid ffprobe metadata".
std::expected<MediaInfo, std::string> parse_ffprobe_format(std::string_view report);

// The checking form: the same reading, success or error only. The size is
// read unsigned, and a not-a-number duration does not pass.
std::expected<void, std::string> ffprobe_format_ok(std::string_view report);

}  // namespace lumetra::ffmpeg
