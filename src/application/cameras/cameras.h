#pragma once
// What the camera commands share (finding FFmpeg and ffprobe, short-lived test
// files, the count of active sessions, picture data URLs, message mapping),
// and the discovery of local cameras and their modes for the settings screen.
// Every failure is the one Vietnamese text the command replies; the error of
// FFmpeg, the device or the database behind it is dropped.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "records/camera_mode.h"
#include "records/results.h"
#include "state/app_state.h"

namespace lumetra::application {

inline constexpr std::string_view FFMPEG_MISSING_TEXT = "Không tìm thấy FFmpeg đi kèm ứng dụng.";
inline constexpr std::string_view FFPROBE_MISSING_TEXT = "Không tìm thấy FFprobe đi kèm ứng dụng.";
inline constexpr std::string_view CAMERA_TESTS_FOLDER_TEXT = "Không tạo được thư mục test camera.";
inline constexpr std::string_view NOT_RETRYABLE_TEXT = "Phiên này chưa thể thử xử lý lại.";
inline constexpr std::string_view CAMERA_NAME_INVALID_TEXT = "Tên camera không hợp lệ.";
inline constexpr std::string_view NO_CAMERAS_TEXT =
    "Không tìm thấy camera khả dụng hoặc FFmpeg không thể truy cập camera.";
inline constexpr std::string_view PROBE_FAILED_TEXT =
    "Không đọc được độ phân giải/FPS mà camera hỗ trợ.";
inline constexpr std::string_view MODE_LISTING_FAILED_TEXT = "Không đọc được chế độ camera.";
inline constexpr std::string_view MODE_NOT_OFFERED_TEXT =
    "Độ phân giải/FPS đã chọn không được camera hỗ trợ.";

// The folder of short-lived camera test files under the temporary root.
inline constexpr std::string_view CAMERA_TESTS_FOLDER = "camera-tests";

// A device name is 1 to 256 bytes once trimmed.
inline constexpr std::size_t MAX_CAMERA_NAME_BYTES = 256;

struct ToolPaths {
  std::filesystem::path ffmpeg;
  std::filesystem::path ffprobe;
};

// The executables start-up resolved, each required to be an existing regular
// file at this moment (a folder or a missing entry counts as missing); FFmpeg
// is checked first.
std::expected<ToolPaths, std::string> require_media_tools(const state::AppState& state);
std::expected<std::filesystem::path, std::string> require_ffmpeg(const state::AppState& state);
std::expected<std::filesystem::path, std::string> require_ffprobe(const state::AppState& state);

// <tempRoot>/camera-tests/<sanitised name>-<new UUID>.mkv; the folder is
// made when missing, the file is not.
std::expected<std::filesystem::path, std::string> camera_test_file_path(
    const state::AppState& state, std::string_view name);

// "not retryable" and "UNAUTHORIZED" have their own messages; every other
// internal text is the storage failure.
std::string session_error_message(std::string_view error);

// Standard Base64 with padding, no line breaks.
std::string encode_base64(std::string_view bytes);
// "data:image/jpeg;base64," and the Base64 of the whole picture.
std::string jpeg_data_url(std::string_view jpeg);

// Sessions Starting, Recording or Stopping at any workstation; the storage
// failure text when the count cannot be read.
std::expected<std::int64_t, std::string> count_active_sessions(const state::AppState& state);

// The local cameras, in listing order; an empty list when there is none.
std::expected<std::vector<records::CameraDevice>, std::string> list_camera_devices(
    const state::AppState& state);

// The modes of a device; the name is trimmed and must be 1 to 256 bytes.
std::expected<records::CameraModeList, std::string> probe_camera_modes(
    const state::AppState& state, std::string_view device_name);

// Succeeds when the trimmed device lists the mode's width, height and fps
// (the format is not compared).
std::expected<void, std::string> validate_camera_mode(const state::AppState& state,
                                                      std::string_view device_name,
                                                      const records::CameraMode& mode);

// The modes the capture layer lists for a device (name used as given), for
// the settings check; the capture layer's own error text on failure.
std::expected<std::vector<records::CameraMode>, std::string> list_device_modes(
    const state::AppState& state, std::string_view device_name);

}  // namespace lumetra::application
