#pragma once
// FFmpeg's DirectShow device and mode listings: the argument vectors and the
// readers of its diagnostic text. A Windows build lists its cameras with
// these; they are pure, so they are kept and tested here too.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/capture/capture_backend.h"

namespace lumetra::capture {

// "-hide_banner" "-list_devices" "true" "-f" "dshow" "-i" "dummy".
std::vector<std::string> build_list_devices_args();

// "-hide_banner" "-f" "dshow" "-list_options" "true" "-i" "video=<device>".
std::vector<std::string> build_list_options_args(std::string_view device_name);

// "-f" "dshow" "-rtbufsize" "256M" "-video_size" WxH "-framerate" F
// "-i" "video=<device>", the name exactly as given (blanks included).
std::vector<std::string> build_dshow_input_args(std::string_view device_name, std::uint32_t width,
                                                std::uint32_t height, std::uint32_t fps);

// The video device names of a device listing, first-seen order, no
// duplicates. Reads both the layout with "DirectShow video devices" /
// "DirectShow audio devices" section headers and the one with a "(video)"
// mark behind each name.
std::vector<std::string> parse_dshow_devices(std::string_view text);

// The modes of an option listing, one per line with " s=WxH" and " fps=F"
// (the first of each, so the line's minimum size and rate), the format from
// "vcodec=" or "pixel_format=" (else "unknown"). Lines with fps 0 are
// dropped, and modes equal in all four fields kept once.
std::vector<CaptureMode> parse_dshow_modes(std::string_view text);

// A frame rate as FFmpeg prints it ("30", "29.97", "30000/1001", "inf"),
// rounded half away from zero and held to 0..4294967295; 0 for anything
// that does not read.
std::uint32_t parse_frame_rate(std::string_view token);

}  // namespace lumetra::capture
