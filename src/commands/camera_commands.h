#pragma once
// The camera commands of the settings and recording screens: role check,
// then the camera layer; each fails with one plain text the UI shows.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace lumetra::commands
