#pragma once
// The checks that the settings commands run on settings sent by the UI. Each
// gives the Vietnamese text that the command returns to the UI on failure.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/camera_mode.h"
#include "state/settings_model.h"

namespace lumetra::commands {

inline constexpr std::string_view DISTINCT_CAMERAS_MESSAGE =
    "Cần chọn hai thiết bị camera khác nhau. Một camera không thể ghi thành hai luồng độc lập.";
inline constexpr std::string_view SEPARATE_ROOTS_MESSAGE =
    "Thư mục tạm và thư mục video phải tách biệt, không được lồng nhau.";
inline constexpr std::string_view FREE_SPACE_MESSAGE =
    "Không đọc được dung lượng trống của thư mục lưu trữ.";
inline constexpr std::string_view FFMPEG_MISSING_MESSAGE = "Không tìm thấy FFmpeg đi kèm ứng dụng.";
inline constexpr std::string_view FFPROBE_MISSING_MESSAGE =
    "Không tìm thấy FFprobe đi kèm ứng dụng.";

// The reply of validate_storage_roots: the roots as configured, with the bytes
// free for the caller on each one's volume.
struct StorageRootsCheck {
  std::string temp_root;
  std::string video_root;
  std::uint64_t temp_free_bytes = 0;
  std::uint64_t video_free_bytes = 0;
};

// The reply of get_runtime_settings: the snapshot the program runs with, and
// whether the saved file differs from it (a restart would apply the file).
struct RuntimeSettings {
  state::AppSettings settings;
  bool needs_restart = false;
};

// Compact JSON replies; fail only for a path that is not valid UTF-8.
std::expected<std::string, std::string> encode_storage_roots_check(StorageRootsCheck check);
std::expected<std::string, std::string> encode_runtime_settings(RuntimeSettings runtime);

// Distinct camera sources, full validation (which creates both roots), roots
// neither equal nor nested (whole components, links resolved), then the free
// space of each configured root.
std::expected<StorageRootsCheck, std::string> check_storage_roots(
    const state::AppSettings& settings);

// Bytes free for the caller on the volume of `folder`.
std::expected<std::uint64_t, std::string> storage_root_free_bytes(
    const std::filesystem::path& folder);

struct MediaToolPaths {
  std::filesystem::path ffmpeg;
  std::filesystem::path ffprobe;
};

// The executables that the start-up resolved (held by the recording service),
// each required to name an existing file that is not a folder.
std::expected<MediaToolPaths, std::string> require_media_tools(
    const std::optional<std::filesystem::path>& ffmpeg_path,
    const std::optional<std::filesystem::path>& ffprobe_path);

// Every enabled RTSP camera's address must be one FFmpeg may open as a camera
// stream; the refusal names the workstation and the camera.
std::expected<void, std::string> check_rtsp_addresses(const state::AppSettings& settings);

// The capture-mode listing of a local camera, as FFmpeg reports it.
class VideoModeLister {
 public:
  virtual ~VideoModeLister() = default;
  virtual std::expected<std::vector<records::CameraMode>, std::string> list_video_modes(
      const std::filesystem::path& ffmpeg, std::string_view device_name) = 0;
};

// Every enabled USB camera (in workstation order, camera1 then camera2) must
// list a mode of exactly its width, height and fps; RTSP cameras are skipped.
std::expected<void, std::string> check_usb_camera_modes(const state::AppSettings& settings,
                                                        const std::filesystem::path& ffmpeg,
                                                        VideoModeLister& lister);

}  // namespace lumetra::commands
