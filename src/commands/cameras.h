#pragma once
// The camera commands of the settings and recording screens: listing local
// cameras and their modes, camera and source tests, RTSP addresses (all for
// administrators) and reading a tracking code off a workstation's camera
// (every role). Each fails with one plain text the UI shows.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command.h"
#include "records/camera_mode.h"
#include "records/requests.h"
#include "records/results.h"
#include "state/settings_model.h"

namespace lumetra::commands {

namespace body {
std::expected<std::vector<records::CameraDevice>, std::string> list_cameras(const Caller& caller);
std::expected<records::CameraModeList, std::string> probe_camera(const Caller& caller,
                                                                 std::string_view device_name);
std::expected<void, std::string> validate_camera_mode(const Caller& caller,
                                                      std::string_view device_name,
                                                      const records::CameraMode& mode);
std::expected<records::CameraTestResult, std::string> test_camera(const Caller& caller,
                                                                  std::string_view device_name,
                                                                  std::uint32_t width,
                                                                  std::uint32_t height,
                                                                  std::uint32_t fps);
std::expected<records::SourceTestResult, std::string> test_camera_source(
    const Caller& caller, const state::CameraSource& source, std::uint32_t width,
    std::uint32_t height, std::uint32_t fps);
std::expected<std::string, std::string> build_rtsp_url(const Caller& caller,
                                                       const records::RtspUrlRequest& request);
std::expected<records::ScannedTrackingCode, std::string> scan_tracking_qr(
    const Caller& caller, std::string_view workstation_code);
}  // namespace body

inline constexpr Command list_cameras{"list_cameras", CommandThread::Task, ADMINISTRATORS,
                                      &body::list_cameras};
inline constexpr Command probe_camera{"probe_camera", CommandThread::Task, ADMINISTRATORS,
                                      &body::probe_camera};
// Replies null when the camera lists the mode.
inline constexpr Command validate_camera_mode{"validate_camera_mode", CommandThread::Task,
                                              ADMINISTRATORS, &body::validate_camera_mode};
// See application/cameras/check.h.
inline constexpr Command test_camera{"test_camera", CommandThread::Task, ADMINISTRATORS,
                                     &body::test_camera};
inline constexpr Command test_camera_source{"test_camera_source", CommandThread::Task,
                                            ADMINISTRATORS, &body::test_camera_source};
// Never fails once the gate is passed.
inline constexpr Command build_rtsp_url{"build_rtsp_url", CommandThread::Task, ADMINISTRATORS,
                                        &body::build_rtsp_url};
inline constexpr Command scan_tracking_qr{"scan_tracking_qr", CommandThread::Task, EVERY_ROLE,
                                          &body::scan_tracking_qr};

CommandTable camera_commands();

}  // namespace lumetra::commands
