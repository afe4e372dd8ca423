/*
 * Puts a role check in front of each camera operation. A body first asks require_role about the
 * state; if that fails, its error text is returned unchanged and the camera layer is not reached.
 * After the check the arguments are forwarded as given, and what the camera layer returns becomes
 * the reply. ADMIN_ROLES guards all of them but scan_tracking_qr, which asks for ALL_ROLES.
 */
#include "commands/camera_commands.h"

#include "application/auth/access.h"
#include "application/cameras/cameras.h"
#include "application/cameras/check.h"
#include "application/cameras/rtsp.h"
#include "application/cameras/qr.h"
#include "base/expected.h"

namespace lumetra::commands {

std::expected<std::vector<records::CameraDevice>, std::string> list_cameras(
    const state::AppState& state) {
  // The actor lives only inside this if: just the failure matters here, because listing takes no
  // employee.
  if (auto actor = application::require_role(state, application::ADMIN_ROLES); !actor) {
    return std::unexpected(actor.error());
  }
  return application::list_camera_devices(state);
}

std::expected<records::CameraModeList, std::string> probe_camera(const state::AppState& state,
                                                                 std::string_view device_name) {
  if (auto actor = application::require_role(state, application::ADMIN_ROLES); !actor) {
    return std::unexpected(actor.error());
  }
  return application::probe_camera_modes(state, device_name);
}

std::expected<void, std::string> validate_camera_mode(const state::AppState& state,
                                                      std::string_view device_name,
                                                      const records::CameraMode& mode) {
  // The check comes before the mode is looked at, so a refused caller learns only of the refusal
  // and nothing about the device or mode.
  if (auto actor = application::require_role(state, application::ADMIN_ROLES); !actor) {
    return std::unexpected(actor.error());
  }
  return application::validate_camera_mode(state, device_name, mode);
}

std::expected<records::CameraTestResult, std::string> test_camera(const state::AppState& state,
                                                                  std::string_view device_name,
                                                                  std::uint32_t width,
                                                                  std::uint32_t height,
                                                                  std::uint32_t fps) {
  // Declared outside an if, unlike in the other commands, because the checked actor is handed on
  // to run_camera_test. Dereferencing it is valid only after the early return below.
  auto actor = application::require_role(state, application::ADMIN_ROLES);
  if (!actor) return std::unexpected(actor.error());
  return application::run_camera_test(state, *actor, device_name, width, height, fps);
}

// Takes a CameraSource in place of a device name, and the test it starts is not given the actor.
std::expected<records::SourceTestResult, std::string> test_camera_source(
    const state::AppState& state, const state::CameraSource& source, std::uint32_t width,
    std::uint32_t height, std::uint32_t fps) {
  if (auto actor = application::require_role(state, application::ADMIN_ROLES); !actor) {
    return std::unexpected(actor.error());
  }
  return application::run_source_test(state, source, width, height, fps);
}

std::expected<std::string, std::string> build_rtsp_url(const state::AppState& state,
                                                       const records::RtspUrlRequest& request) {
  if (auto actor = application::require_role(state, application::ADMIN_ROLES); !actor) {
    return std::unexpected(actor.error());
  }
  // The brand is read from the same request that is passed beside it, so the two cannot disagree.
  return application::format_rtsp_url(request.brand, request);
}

std::expected<records::ScannedTrackingCode, std::string> scan_tracking_qr(
    const state::AppState& state, std::string_view workstation_code) {
  // Even with ALL_ROLES a failed check ends the call before a scan starts.
  if (auto actor = application::require_role(state, application::ALL_ROLES); !actor) {
    return std::unexpected(actor.error());
  }
  return application::scan_tracking_code(state, workstation_code);
}

}  // namespace lumetra::commands
