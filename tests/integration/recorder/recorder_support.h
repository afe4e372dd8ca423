#pragma once
// What the recorder tests share: a recording command line like the plan's,
// over FFmpeg's synthetic source, and small looks at the files made.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "infrastructure/ffmpeg/media_tool.h"

namespace lumetra::ffmpeg::testing_support {

inline const std::filesystem::path FFMPEG = "/usr/bin/ffmpeg";
inline const std::filesystem::path FFPROBE = "/usr/bin/ffprobe";

// The recording plan's shape for a camera whose input arguments are `input`.
std::vector<std::string> recording_args(const std::vector<std::string>& input,
                                        const std::filesystem::path& camera_file,
                                        bool encode = true);
// A live synthetic camera; with `seconds` it ends by itself after that long,
// as a stream that drops does.
std::vector<std::string> synthetic_input(std::optional<double> seconds = std::nullopt);

std::optional<std::int64_t> duration_ms(const std::filesystem::path& file);
// Waits until the file exists with at least `bytes`; false after `limit`.
bool wait_for_size(const std::filesystem::path& file, std::uintmax_t bytes,
                   std::chrono::nanoseconds limit);
// True when no process on the machine has `needle` in its command line.
bool no_process_mentions(const std::string& needle);
// A complete JPEG: starts with FF D8 and ends with FF D9.
bool complete_jpeg(const std::filesystem::path& file);

}  // namespace lumetra::ffmpeg::testing_support
