#pragma once
// The camera commands of the settings and recording screens: role check,
// then the camera layer; each fails with one plain text the UI shows.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "commands/settings_checks.h"
#include "records/camera_mode.h"
#include "records/results.h"
#include "state/app_state.h"

namespace lumetra::commands {

// Administrators only.
std::expected<std::vector<records::CameraDevice>, std::string> list_cameras(
    const state::AppState& state);
std::expected<records::CameraModeList, std::string> probe_camera(const state::AppState& state,
                                                                 std::string_view device_name);
std::expected<void, std::string> validate_camera_mode(const state::AppState& state,
                                                      std::string_view device_name,
                                                      const records::CameraMode& mode);

// The settings check's view of the local cameras: the capture layer's modes.
class CameraModeLister final : public VideoModeLister {
 public:
  explicit CameraModeLister(const state::AppState& state) : state_(state) {}
  std::expected<std::vector<records::CameraMode>, std::string> list_video_modes(
      const std::filesystem::path& ffmpeg, std::string_view device_name) override;

 private:
  const state::AppState& state_;
};

}  // namespace lumetra::commands
