/*
 * Decides whether a settings document may be saved, and reduces workstation codes and camera
 * sources to a form in which ASCII case and outer white space no longer matter. validate_settings
 * checks the values in memory first and touches the disk last, so a document refused for its
 * values creates no folders. The first failure comes back as a SettingsError, of kind Validation
 * for a broken rule and Io for a failed disk step.
 */
#include "state/settings_validation.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <set>
#include <variant>

#include "base/directories.h"
#include "base/io_error.h"
#include "base/text.h"
#include "base/uuid.h"

namespace lumetra::state {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t MAX_WIDTH = 7680;
constexpr std::uint32_t MAX_HEIGHT = 4320;
constexpr std::uint32_t MAX_FPS = 120;
constexpr std::uint32_t MAX_CRF = 51;
// Compared with an already normalised code, so it has to stay upper case; " unconfigured " is
// refused as well.
constexpr std::string_view UNCONFIGURED = "UNCONFIGURED";

}  // namespace

namespace {

std::string_view source_text(const CameraSource& source) {
  if (const auto* usb = std::get_if<CameraSource::Usb>(&source.value)) return usb->device_name;
  // With two alternatives, whatever is not Usb must be Rtsp. A third alternative would make this
  // std::get throw.
  return std::get<CameraSource::Rtsp>(source.value).url;
}

SettingsError validation_error(std::string_view text) {
  return SettingsError{SettingsErrorKind::Validation, std::string(text)};
}

bool global_limits_hold(const AppSettings& settings) {
  const ProcessingSettings& processing = settings.processing;
  return !settings.workstations.empty() && settings.storage.min_free_space_gb != 0 &&
         settings.storage.retention_days != 0 && processing.concurrency == 1 &&
         (processing.layout == "pip" || processing.layout == "side_by_side") &&
         processing.crf >= 1 && processing.crf <= MAX_CRF &&
         !base::trim_white_space(processing.preset).empty();
}

bool camera_within_limits(const CameraSettings& camera) {
  // A disabled slot passes whatever it holds, which lets an unused camera keep an empty device
  // name.
  if (!camera.enabled) return true;
  return !base::trim_white_space(source_text(camera.source)).empty() && camera.width >= 1 &&
         camera.width <= MAX_WIDTH && camera.height >= 1 && camera.height <= MAX_HEIGHT &&
         camera.fps >= 1 && camera.fps <= MAX_FPS;
}

// Creates the root when missing, then creates and deletes a new file in it.
std::expected<void, SettingsError> write_test(const fs::path& root) {
  if (auto created = base::create_private_directories(root); !created) {
    return std::unexpected(SettingsError{SettingsErrorKind::Io, created.error().message});
  }
  // The new UUID in the name and O_EXCL keep the probe from opening an existing file, so the
  // unlink below removes only what this call created.
  const fs::path probe = root / (std::string(WRITE_TEST_PREFIX) + base::new_uuid_v4());
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    return std::unexpected(
        SettingsError{SettingsErrorKind::Io, base::io_error_from_errno("create", probe).message});
  }
  ::close(fd);
  // Deletion is part of the test: a root that accepts new files but refuses to remove them fails
  // here, and the probe stays behind.
  if (::unlink(probe.c_str()) != 0) {
    return std::unexpected(
        SettingsError{SettingsErrorKind::Io, base::io_error_from_errno("delete", probe).message});
  }
  return {};
}

}  // namespace

std::string normalize_workstation_code(std::string_view code) {
  return base::trim_and_ascii_upper(code);
}

std::string camera_source_key(const CameraSource& source) {
  return base::trim_and_ascii_lower(source_text(source));
}

bool check_distinct_camera_sources(const AppSettings& settings) {
  std::set<std::string> seen;
  for (const Workstation& workstation : settings.workstations) {
    for (const CameraSettings* camera : {&workstation.camera1, &workstation.camera2}) {
      if (!camera->enabled) continue;
      // Covers both slots of one workstation as well as different workstations: "Cam A" and " cam
      // a" give the same key. Two enabled cameras with blank sources also collide, and are
      // reported as duplicates before the camera limits are looked at.
      if (!seen.insert(camera_source_key(camera->source)).second) return false;
    }
  }
  return true;
}

std::optional<Workstation> find_workstation(const AppSettings& settings, std::string_view code) {
  const std::string wanted = normalize_workstation_code(code);
  for (const Workstation& workstation : settings.workstations) {
    if (normalize_workstation_code(workstation.code) == wanted) return workstation;
  }
  return std::nullopt;
}

std::expected<void, SettingsError> validate_settings(const AppSettings& settings) {
  if (!global_limits_hold(settings)) return std::unexpected(validation_error(INVALID_SETTINGS));
  if (!check_distinct_camera_sources(settings)) {
    return std::unexpected(validation_error(DUPLICATE_CAMERA_SOURCES));
  }
  std::set<std::string> codes;
  for (const Workstation& workstation : settings.workstations) {
    const std::string code = normalize_workstation_code(workstation.code);
    if (code.empty() || code == UNCONFIGURED) {
      return std::unexpected(validation_error(INVALID_WORKSTATION_CODE));
    }
    // The set holds normalised codes, so "a1" and " A1 " count as the same table.
    if (!codes.insert(code).second) {
      return std::unexpected(validation_error(DUPLICATE_WORKSTATION_CODE));
    }
    if (!camera_within_limits(workstation.camera1) || !camera_within_limits(workstation.camera2)) {
      return std::unexpected(validation_error(INVALID_CAMERA_SETTINGS));
    }
  }
  // When this root passes and the video root then fails, a temporary root created here remains.
  if (auto tested = write_test(settings.storage.temp_root); !tested) return tested;
  return write_test(settings.storage.video_root);
}

}  // namespace lumetra::state
