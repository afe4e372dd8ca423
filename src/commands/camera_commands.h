#pragma once
// The camera commands of the settings and recording screens: role check,
// then the camera layer; each fails with one plain text the UI shows.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "records/camera_mode.h"
#include "records/requests.h"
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

// Administrators only; see application/cameras/check.h.
std::expected<records::CameraTestResult, std::string> test_camera(const state::AppState& state,
                                                                  std::string_view device_name,
                                                                  std::uint32_t width,
                                                                  std::uint32_t height,
                                                                  std::uint32_t fps);
std::expected<records::SourceTestResult, std::string> test_camera_source(
    const state::AppState& state, const state::CameraSource& source, std::uint32_t width,
    std::uint32_t height, std::uint32_t fps);

// Administrators only; never fails after the role check.
std::expected<std::string, std::string> build_rtsp_url(const state::AppState& state,
                                                       const records::RtspUrlRequest& request);

// Every role.
std::expected<records::ScannedTrackingCode, std::string> scan_tracking_qr(
    const state::AppState& state, std::string_view workstation_code);

}  // namespace lumetra::commands
