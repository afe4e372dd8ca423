#include "commands/camera_commands.h"

#include "application/access.h"
#include "application/cameras.h"
#include "base/expected.h"

namespace lumetra::commands {

std::expected<std::vector<records::CameraDevice>, std::string> list_cameras(
    const state::AppState& state) {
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
  if (auto actor = application::require_role(state, application::ADMIN_ROLES); !actor) {
    return std::unexpected(actor.error());
  }
  return application::validate_camera_mode(state, device_name, mode);
}

}  // namespace lumetra::commands
