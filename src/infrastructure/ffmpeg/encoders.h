#pragma once
// Which H.264 encoders this machine can really use. FFmpeg lists the encoders
// its build contains, not those the hardware runs, so each listed hardware
// encoder is tried on one synthetic frame.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_launcher.h"

namespace lumetra::ffmpeg {

inline constexpr std::string_view SOFTWARE_H264_ENCODER = "libx264";
inline constexpr std::string_view HARDWARE_H264_ENCODERS[] = {"h264_nvenc", "h264_qsv", "h264_amf"};

// The usable hardware encoders in the order FFmpeg listed them, then libx264
// when FFmpeg lists it. Never fails: an FFmpeg that cannot run gives nothing.
// Blocks, each FFmpeg run for at most 30 s; meant for start-up.
std::vector<std::string> detect_video_encoders(
    const std::filesystem::path& ffmpeg,
    platform::ProcessLauncher& launcher = platform::system_process_launcher());

// The encoder name of one line of FFmpeg's encoder listing, when it is a video encoder.
std::optional<std::string> parse_encoder_line(std::string_view line);

// The known hardware H.264 encoders among `names` that pass a smoke test, in
// order. The tests run at the same time.
std::vector<std::string> keep_working_hw_encoders(
    const std::filesystem::path& ffmpeg, const std::vector<std::string>& names,
    platform::ProcessLauncher& launcher = platform::system_process_launcher());

// True when FFmpeg encodes one frame with the encoder and exits with code 0.
bool probe_encoder(const std::filesystem::path& ffmpeg, std::string_view encoder,
                   platform::ProcessLauncher& launcher = platform::system_process_launcher());

std::vector<std::string> build_encoder_test_args(std::string_view encoder);

}  // namespace lumetra::ffmpeg
