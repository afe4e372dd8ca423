#pragma once
// FFmpeg argument vectors for reading a camera and encoding what it records.
// Pure: each text is one argument of the child, passed without a shell, so a
// device name or URL with blanks stays one argument and is never quoted.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::capture {

// "-rtsp_transport" <transport> "-use_wallclock_as_timestamps" "1"
// "-rtbufsize" "256M" "-i" <url>: the stream is read at whatever size and
// rate it sends. `transport` is "tcp" or "udp".
std::vector<std::string> build_rtsp_input_args(std::string_view url, std::string_view transport);

// "-f" "v4l2" "-rtbufsize" "256M" ["-input_format" <format>] "-video_size" WxH
// "-framerate" F "-i" <node>. The format is left out when it is empty or
// "unknown", so FFmpeg picks one itself.
std::vector<std::string> build_v4l2_input_args(const std::filesystem::path& node,
                                               std::string_view format, std::uint32_t width,
                                               std::uint32_t height, std::uint32_t fps);

// "-c:v" "copy": a network stream is stored as it arrives.
std::vector<std::string> build_copy_encoder_args();

// The H.264 encoder of a local camera: the first of h264_nvenc, h264_qsv,
// h264_amf (in that order, whatever the order of `available`) that is in
// `available` (exact, case-sensitive), with its speed settings; else libx264
// ultrafast at CRF 27, listed or not.
std::vector<std::string> build_device_encoder_args(const std::vector<std::string>& available);

// One JPEG from a camera: "-hide_banner" "-loglevel" "error", for a network
// camera "-timeout" "8000000" (8 s, in microseconds), the input arguments,
// then "-frames:v" "1" "-q:v" "3" "-y" <output>.
std::vector<std::string> build_snapshot_args(const std::vector<std::string>& input_args,
                                             bool network_source,
                                             const std::filesystem::path& output);

// A path as one argument: valid UTF-8 kept, anything else replaced by U+FFFD.
std::string path_argument(const std::filesystem::path& path);

}  // namespace lumetra::capture
