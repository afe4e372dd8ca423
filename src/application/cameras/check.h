#pragma once
// Trying a camera out before the settings are saved: a short test clip of a
// local camera at one mode (test_camera), or one still picture from any
// source (test_camera_source). Both answer with the picture as a data URL and
// remove their files under <tempRoot>/camera-tests before they answer.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/results.h"
#include "state/app_state.h"

namespace lumetra::application {

inline constexpr std::string_view MODE_INVALID_TEXT = "Mode camera không hợp lệ.";
inline constexpr std::string_view TEST_WHILE_RECORDING_TEXT =
    "Không thể test camera khi đang có phiên ghi hình hoạt động.";
inline constexpr std::string_view TRY_WHILE_RECORDING_TEXT =
    "Không thể thử camera khi đang có phiên ghi hình hoạt động.";
inline constexpr std::string_view CLIP_OPEN_FAILED_TEXT = "Không thể mở camera ở mode đã chọn.";
inline constexpr std::string_view CLIP_INVALID_TEXT = "Camera không tạo được clip test hợp lệ.";
inline constexpr std::string_view FRAME_EXTRACT_FAILED_TEXT = "Không trích được ảnh test camera.";
inline constexpr std::string_view TEST_PICTURE_UNREADABLE_TEXT = "Không đọc được ảnh test camera.";
inline constexpr std::string_view TEST_FILES_KEPT_TEXT =
    "Không dọn được file test camera; giữ lại để kiểm tra.";
inline constexpr std::string_view SOURCE_EMPTY_TEXT = "Chưa nhập thiết bị hoặc địa chỉ camera.";
inline constexpr std::string_view SOURCE_OPEN_FAILED_TEXT =
    "Không mở được camera. Kiểm tra địa chỉ, tài khoản và mạng.";
inline constexpr std::string_view SOURCE_PICTURE_INVALID_TEXT = "Camera trả về ảnh không đọc được.";
inline constexpr std::string_view SOURCE_PICTURE_UNREADABLE_TEXT = "Không đọc được ảnh thử camera.";

// What FFmpeg may open for an RTSP source test: the stream and its transports,
// never a local file or another kind of server.
inline constexpr std::string_view RTSP_PROTOCOL_WHITELIST = "rtsp,rtsps,rtp,srtp,tcp,udp,tls";

struct StreamPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string codec;
  friend bool operator==(const StreamPicture&, const StreamPicture&) = default;
};

// The first stream of ffprobe's JSON: width and height as non-negative JSON
// integers within 32 bits, the codec name when it is a text, else "khác".
std::optional<StreamPicture> parse_ffprobe_stream(std::string_view report);

// The source text as a file name: an RTSP URL without its user information
// (everything after "//" up to the last "@" before the next "/").
std::string source_file_name(const state::CameraSource& source);

// True for an address FFmpeg may open as a network camera
// (capture::is_openable_rtsp_address).
bool is_rtsp_address(std::string_view url);

// "-hide_banner" "-t" "3", the camera's input, then an H.264 clip at CRF 35
// in Matroska at `clip`.
std::vector<std::string> build_camera_test_clip_args(const std::vector<std::string>& input,
                                                     const std::filesystem::path& clip);
// One picture, 960 wide, from the clip into `picture`.
std::vector<std::string> build_test_frame_args(const std::filesystem::path& clip,
                                               const std::filesystem::path& picture);

// The test after the role check; `actor` is the administrator for the audit record.
std::expected<records::CameraTestResult, std::string> run_camera_test(
    const state::AppState& state, std::string_view actor, std::string_view device_name,
    std::uint32_t width, std::uint32_t height, std::uint32_t fps);

std::expected<records::SourceTestResult, std::string> run_source_test(
    const state::AppState& state, const state::CameraSource& source, std::uint32_t width,
    std::uint32_t height, std::uint32_t fps);

}  // namespace lumetra::application
