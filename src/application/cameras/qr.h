#pragma once
// Reading a parcel's tracking code from a QR code held in front of camera 1
// of a workstation: a few grey frames from FFmpeg, a QR detector over them,
// and the code reduced to what follows the last "/", "=", "?" or "&".

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/results.h"
#include "state/app_state.h"

namespace lumetra::application {

inline constexpr std::string_view WORKSTATION_UNKNOWN_TEXT = "Bàn này chưa được cấu hình.";
inline constexpr std::string_view CAMERA1_OFF_TEXT = "Camera 1 của bàn chưa được bật.";
inline constexpr std::string_view SCAN_WHILE_RECORDING_TEXT =
    "Không thể quét khi đang có phiên ghi hình hoạt động.";
inline constexpr std::string_view SCAN_CAMERA_FAILED_TEXT = "Không mở được camera để quét mã.";

inline constexpr std::uint32_t QR_FRAME_COUNT = 8;

// "-hide_banner" "-loglevel" "error", the camera's input, then "-an" "-vf"
// "fps=4" "-frames:v" <frames> "-pix_fmt" "gray" "-f" "rawvideo" "-": raw
// 8-bit grey frames on standard output, four a second. Fails as the input
// arguments do.
std::expected<std::vector<std::string>, std::string> build_qr_capture_args(
    const state::CameraSource& source, std::uint32_t width, std::uint32_t height, std::uint32_t fps,
    std::uint32_t frames, const capture::CaptureBackend& backend);

// The text of the first QR code found, frame by frame, in frames of width x
// height bytes; a trailing partial frame is ignored. Nothing when no frame
// holds a readable code, or width x height is 0 or too large.
std::optional<std::string> decode_qr_frames(std::string_view data, std::uint32_t width,
                                            std::uint32_t height);

// Trimmed, the part after the last "/", "=", "?" or "&", trimmed again, ASCII
// letters upper-cased. May be empty.
std::string normalize_scanned_code(std::string_view text);

// The scan after the role check: workstation, camera 1, no active session,
// FFmpeg, the grab (15 s), the decoding.
std::expected<records::ScannedTrackingCode, std::string> scan_tracking_code(
    const state::AppState& state, std::string_view workstation_code);

}  // namespace lumetra::application
