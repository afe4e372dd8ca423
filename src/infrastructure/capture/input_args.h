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

// The longest stored network camera address FFmpeg is given.
inline constexpr std::size_t MAX_RTSP_ADDRESS_BYTES = 2048;

// The protocols an RTSP or RTSPS stream may use underneath; any other (a file,
// HTTP) is refused by FFmpeg itself, whatever the address says.
inline constexpr std::string_view RTSP_PROTOCOL_WHITELIST = "rtsp,rtsps,tcp,udp,tls,rtp,srtp";

// The one check of a stored address before FFmpeg opens it: "rtsp://" or
// "rtsps://" (any letter case), no control character
// (a line break would start a new request line), at most
// MAX_RTSP_ADDRESS_BYTES bytes.
bool is_openable_rtsp_address(std::string_view url);

// "-protocol_whitelist" RTSP_PROTOCOL_WHITELIST "-rtsp_transport" <transport>
// "-use_wallclock_as_timestamps" "1" "-rtbufsize" "256M" "-i" <url>: the
// stream is read at whatever size and rate it sends. `transport` is "tcp" or
// "udp". The address is taken as it is: callers check it first.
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

}  // namespace lumetra::capture
