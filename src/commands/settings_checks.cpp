/*
 * Checks a settings draft step by step and encodes two of the settings replies as JSON text. The
 * checks stop at the first problem and return one text for the user, so their order decides which
 * problem is reported when there are several. Camera modes come through a lister passed in by the
 * caller, which keeps device access out of this code. The encoders take their record by value so
 * that its strings and settings can be moved into the reply.
 */
#include "commands/settings_checks.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <variant>

#include "base/core_utils.h"
#include "base/text.h"
#include "base/utf8.h"
#include "infrastructure/capture/input_args.h"
#include "platform/disk_space.h"
#include "platform/storage_path.h"
#include "records/json_write.h"
#include "state/settings_json.h"
#include "state/settings_validation.h"

namespace lumetra::commands {

namespace fs = std::filesystem;

namespace {

// Uses stat, which follows symbolic links, so a link to a file passes and a dangling link fails. A
// missing or empty path is simply false.
bool is_existing_file(const std::optional<fs::path>& path) {
  if (!path || path->empty()) return false;
  struct stat info {};
  return ::stat(path->c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

std::expected<std::uint64_t, std::string> storage_root_free_bytes(const fs::path& folder) {
  auto free_bytes = platform::query_free_disk_space(folder);
  if (!free_bytes) return std::unexpected(std::string(FREE_SPACE_MESSAGE));
  return *free_bytes;
}

std::expected<StorageRootsCheck, std::string> check_storage_roots(
    const state::AppSettings& settings) {
  // Tested before the general validation, so a draft that fails both is reported with the camera
  // text.
  if (!state::check_distinct_camera_sources(settings)) {
    return std::unexpected(std::string(DISTINCT_CAMERAS_MESSAGE));
  }
  // Must run before the paths are resolved below, because it creates the roots.
  if (!state::validate_settings(settings)) {
    return std::unexpected(std::string(base::user_message_for_code("settings")));
  }
  const fs::path& temp_root = settings.storage.temp_root;
  const fs::path& video_root = settings.storage.video_root;
  const std::optional<fs::path> temp_resolved = platform::canonical_path(temp_root);
  const std::optional<fs::path> video_resolved = platform::canonical_path(video_root);
  // Nesting is tested both ways: with temp /data/tmp and video /data the first test catches it,
  // with the two swapped the second does. /data/video and /data/video2 pass, as whole components
  // are compared. A root that cannot be resolved gets the same text.
  if (!temp_resolved || !video_resolved || platform::is_within(*temp_resolved, *video_resolved) ||
      platform::is_within(*video_resolved, *temp_resolved)) {
    return std::unexpected(std::string(SEPARATE_ROOTS_MESSAGE));
  }
  // The reply shows the configured paths, not the resolved ones; bytes that are not valid UTF-8
  // are replaced for display.
  StorageRootsCheck check{.temp_root = base::decode_utf8_lossy(temp_root.native()),
                          .video_root = base::decode_utf8_lossy(video_root.native())};
  auto temp_free = storage_root_free_bytes(temp_root);
  if (!temp_free) return std::unexpected(temp_free.error());
  auto video_free = storage_root_free_bytes(video_root);
  if (!video_free) return std::unexpected(video_free.error());
  check.temp_free_bytes = *temp_free;
  check.video_free_bytes = *video_free;
  return check;
}

std::expected<MediaToolPaths, std::string> require_media_tools(
    const std::optional<fs::path>& ffmpeg_path, const std::optional<fs::path>& ffprobe_path) {
  // FFmpeg is tested first, so when both tools are missing the text names FFmpeg.
  if (!is_existing_file(ffmpeg_path)) return std::unexpected(std::string(FFMPEG_MISSING_MESSAGE));
  if (!is_existing_file(ffprobe_path)) {
    return std::unexpected(std::string(FFPROBE_MISSING_MESSAGE));
  }
  // Both optionals hold a value here, since is_existing_file is false for an empty one.
  return MediaToolPaths{*ffmpeg_path, *ffprobe_path};
}

std::expected<void, std::string> check_rtsp_addresses(const state::AppSettings& settings) {
  for (const state::Workstation& workstation : settings.workstations) {
    int number = 0;
    for (const state::CameraSettings* camera : {&workstation.camera1, &workstation.camera2}) {
      // Counted before the enabled test, so the number stays tied to the position: with camera1
      // disabled, a bad address on camera2 is still reported as camera 2.
      ++number;
      if (!camera->enabled) continue;
      const auto* rtsp = std::get_if<state::CameraSource::Rtsp>(&camera->source.value);
      if (rtsp == nullptr || capture::is_openable_rtsp_address(rtsp->url)) continue;
      // A code long enough to be refused elsewhere is shown by its start.
      const std::string_view code = base::utf8_prefix(base::trim_white_space(workstation.code), 64);
      // The text names the camera and workstation but leaves out the address, since an RTSP
      // address can carry a user name and password.
      return std::unexpected(fmt::format(
          "Địa chỉ RTSP của camera {} ở bàn {} không hợp lệ: địa chỉ phải bắt đầu bằng rtsp:// "
          "hoặc rtsps://, không chứa ký tự điều khiển và dài tối đa {} ký tự.",
          number, code, capture::MAX_RTSP_ADDRESS_BYTES));
    }
  }
  return {};
}

std::expected<void, std::string> check_usb_camera_modes(const state::AppSettings& settings,
                                                        const fs::path& ffmpeg,
                                                        VideoModeLister& lister) {
  // A failed listing and a missing mode share this text, so the lister's own error does not reach
  // the user.
  const auto unsupported = [] {
    return std::unexpected(std::string(base::user_message_for_code("camera")));
  };
  for (const state::Workstation& workstation : settings.workstations) {
    for (const state::CameraSettings* camera : {&workstation.camera1, &workstation.camera2}) {
      if (!camera->enabled) continue;
      const auto* usb = std::get_if<state::CameraSource::Usb>(&camera->source.value);
      if (usb == nullptr) continue;
      // Called once for each enabled USB camera until one fails; without such a camera the lister
      // is not used at all.
      auto modes = lister.list_video_modes(ffmpeg, base::trim_white_space(usb->device_name));
      if (!modes) return unsupported();
      bool listed = false;
      for (const records::CameraMode& mode : *modes) {
        // Size and rate must match in the same mode: a draft of 1920x1080 at 30 is refused if the
        // device lists 1920x1080 at 25 and 1280x720 at 30. The mode's format is not compared.
        if (mode.width == camera->width && mode.height == camera->height &&
            mode.fps == camera->fps) {
          listed = true;
          break;
        }
      }
      if (!listed) return unsupported();
    }
  }
  return {};
}

std::expected<std::string, std::string> encode_storage_roots_check(StorageRootsCheck check) {
  // The keys are the names the page reads, so renaming a field of the struct must not change them.
  // The reply writer in reply.cpp parses this text back into a JSON value.
  records::WireJson reply;
  reply["tempRoot"] = std::move(check.temp_root);
  reply["videoRoot"] = std::move(check.video_root);
  reply["tempFreeBytes"] = check.temp_free_bytes;
  reply["videoFreeBytes"] = check.video_free_bytes;
  auto text = records::write_compact_json(reply);
  if (!text) return std::unexpected(text.error().message);
  return std::move(*text);
}

std::expected<std::string, std::string> encode_runtime_settings(RuntimeSettings runtime) {
  // Converted first because this step can fail by itself; its error text is returned before a
  // reply is started.
  auto settings = state::settings_to_json_value(runtime.settings);
  if (!settings) return std::unexpected(settings.error().message);
  records::WireJson reply;
  reply["settings"] = std::move(*settings);
  reply["needsRestart"] = runtime.needs_restart;
  auto text = records::write_compact_json(reply);
  if (!text) return std::unexpected(text.error().message);
  return std::move(*text);
}

}  // namespace lumetra::commands
