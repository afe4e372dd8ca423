/*
 * Connects the camera commands to the camera layer through a command table. Each body receives a
 * Caller and arguments that are already typed, forwards them with the caller's state where the
 * operation needs it, and returns the outcome unchanged. The bodies check no role, so access has
 * to be settled before one runs. camera_commands() pairs each command with the readers of its
 * arguments, so a body's parameters and its table row must change together.
 */
#include "commands/cameras.h"

#include "application/cameras/cameras.h"
#include "application/cameras/check.h"
#include "application/cameras/qr.h"
#include "application/cameras/rtsp.h"
#include "commands/entry.h"
#include "state/settings_json.h"

namespace lumetra::commands {

namespace body {

std::expected<std::vector<records::CameraDevice>, std::string> list_cameras(const Caller& caller) {
  return application::list_camera_devices(caller.state);
}

std::expected<records::CameraModeList, std::string> probe_camera(const Caller& caller,
                                                                 std::string_view device_name) {
  return application::probe_camera_modes(caller.state, device_name);
}

std::expected<void, std::string> validate_camera_mode(const Caller& caller,
                                                      std::string_view device_name,
                                                      const records::CameraMode& mode) {
  return application::validate_camera_mode(caller.state, device_name, mode);
}

std::expected<records::CameraTestResult, std::string> test_camera(const Caller& caller,
                                                                  std::string_view device_name,
                                                                  std::uint32_t width,
                                                                  std::uint32_t height,
                                                                  std::uint32_t fps) {
  // The employee code comes from the caller and not from the command's arguments, so a request
  // cannot choose which code the test is given.
  return application::run_camera_test(caller.state, caller.employee_code, device_name, width,
                                      height, fps);
}

std::expected<records::SourceTestResult, std::string> test_camera_source(
    const Caller& caller, const state::CameraSource& source, std::uint32_t width,
    std::uint32_t height, std::uint32_t fps) {
  return application::run_source_test(caller.state, source, width, height, fps);
}

// The Caller is unnamed because formatting an address needs neither state nor employee; it stays
// so that this body begins with the same parameter as the others.
std::expected<std::string, std::string> build_rtsp_url(const Caller&,
                                                       const records::RtspUrlRequest& request) {
  return application::format_rtsp_url(request.brand, request);
}

std::expected<records::ScannedTrackingCode, std::string> scan_tracking_qr(
    const Caller& caller, std::string_view workstation_code) {
  return application::scan_tracking_code(caller.state, workstation_code);
}

}  // namespace body

CommandTable camera_commands() {
  // Each row lists its readers in the order of the body's parameters, as deviceName, width,
  // height, fps for test_camera. The last three share one type, so the types alone would not
  // reveal two of them swapped.
  return {
      entry(list_cameras),
      entry(probe_camera, text("deviceName")),
      entry(validate_camera_mode, text("deviceName"), record(records::extract_camera_mode_arg)),
      entry(test_camera, text("deviceName"), u32("width"), u32("height"), u32("fps")),
      entry(test_camera_source, record(state::extract_camera_source_arg), u32("width"),
            u32("height"), u32("fps")),
      entry(build_rtsp_url, record(records::extract_rtsp_url_request_arg)),
      entry(scan_tracking_qr, text("workstationCode")),
  };
}

}  // namespace lumetra::commands
