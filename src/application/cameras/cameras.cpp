/*
 * Lists cameras and their modes, checks a chosen mode and prepares paths and image data for camera
 * tests. The camera queries first require both media tools to be present as files, then ask the
 * capture object held in the application state. Failures come back as texts meant for the caller,
 * with lower-level errors replaced by fixed messages on the way. Nothing is cached, so each call
 * sees the tools and devices as they are at that moment.
 */
#include "application/cameras/cameras.h"

#include <system_error>

#include "application/auth/access.h"
#include "application/lifecycle/session_store.h"
#include "base/text.h"
#include "base/uuid.h"
#include "infrastructure/ffmpeg/file_name.h"

namespace lumetra::application {
namespace {

// False for an unset path and for a file system error alike; the error_code overload keeps a
// failed lookup from throwing.
bool is_regular_file(const std::optional<std::filesystem::path>& path) {
  if (!path) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(*path, error) && !error;
}

std::unexpected<std::string> fail(std::string_view text) {
  return std::unexpected(std::string(text));
}

records::CameraMode to_record(const capture::CaptureMode& mode) {
  return {mode.width, mode.height, mode.fps, mode.format};
}

}  // namespace

std::expected<std::filesystem::path, std::string> require_ffmpeg(const state::AppState& state) {
  if (!is_regular_file(state.recording.ffmpeg_path)) return fail(FFMPEG_MISSING_TEXT);
  return *state.recording.ffmpeg_path;
}

std::expected<std::filesystem::path, std::string> require_ffprobe(const state::AppState& state) {
  if (!is_regular_file(state.recording.ffprobe_path)) return fail(FFPROBE_MISSING_TEXT);
  return *state.recording.ffprobe_path;
}

// When both tools are missing, only the ffmpeg text is reported, as it is checked first.
std::expected<ToolPaths, std::string> require_media_tools(const state::AppState& state) {
  auto ffmpeg = require_ffmpeg(state);
  if (!ffmpeg) return std::unexpected(ffmpeg.error());
  auto ffprobe = require_ffprobe(state);
  if (!ffprobe) return std::unexpected(ffprobe.error());
  return ToolPaths{std::move(*ffmpeg), std::move(*ffprobe)};
}

// Creates the folder if needed but not the file itself. The random UUID keeps repeated tests of
// one camera from sharing a file name.
std::expected<std::filesystem::path, std::string> camera_test_file_path(
    const state::AppState& state, std::string_view name) {
  const std::string component = ffmpeg::sanitize_file_component(name);
  const std::filesystem::path folder = state.settings.storage.temp_root / CAMERA_TESTS_FOLDER;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // create_directories does not report an error for a folder that already exists, so the result is
  // judged by both the error and what is now at the path.
  if (error || !std::filesystem::is_directory(folder, error)) return fail(CAMERA_TESTS_FOLDER_TEXT);
  return folder / (component + "-" + base::new_uuid_v4() + ".mkv");
}

// Lets two known errors through as their own texts; everything else becomes the general storage
// failure, so internal details do not reach the caller.
std::string session_error_message(std::string_view error) {
  if (error == "not retryable") return std::string(NOT_RETRYABLE_TEXT);
  if (error == UNAUTHORIZED_TEXT) return std::string(UNAUTHORIZED_TEXT);
  return std::string(STORAGE_FAILURE_TEXT);
}

// Standard Base64 with "=" padding, so the length is always a multiple of four.
std::string encode_base64(std::string_view bytes) {
  static constexpr char ALPHABET[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The cast to uint8_t comes first because char may be signed: 0xFF would otherwise widen to
    // 0xFFFFFFFF and spoil the other bytes of the group.
    const std::uint32_t group = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                                (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
                                std::uint8_t(bytes[i + 2]);
    out += ALPHABET[(group >> 18) & 63];
    out += ALPHABET[(group >> 12) & 63];
    out += ALPHABET[(group >> 6) & 63];
    out += ALPHABET[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero and are shown by padding: the single byte "M" (0x4D) becomes
    // "TQ==", while two bytes give three characters and one "=".
    std::uint32_t group = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (rest == 2) group |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    out += ALPHABET[(group >> 18) & 63];
    out += ALPHABET[(group >> 12) & 63];
    out += rest == 2 ? ALPHABET[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string jpeg_data_url(std::string_view jpeg) {
  return "data:image/jpeg;base64," + encode_base64(jpeg);
}

std::expected<std::int64_t, std::string> count_active_sessions(const state::AppState& state) {
  // ACTIVE_STATUSES is pasted into the SQL as it stands, so it must be a complete parenthesised
  // list.
  auto count = state.pool.query_int64("SELECT count(*) FROM packing_sessions WHERE status IN " +
                                      std::string(ACTIVE_STATUSES));
  if (!count) return std::unexpected(session_error_message("storage"));
  return *count;
}

std::expected<std::vector<records::CameraDevice>, std::string> list_camera_devices(
    const state::AppState& state) {
  // Only a gate: the paths found are not used further here.
  if (auto tools = require_media_tools(state); !tools) return std::unexpected(tools.error());
  auto names = state.recording.capture->list_devices();
  // Only a failed listing is an error; a successful but empty one returns an empty list.
  if (!names) return fail(NO_CAMERAS_TEXT);
  std::vector<records::CameraDevice> devices;
  for (std::string& name : *names) devices.push_back({std::move(name)});
  return devices;
}

std::expected<records::CameraModeList, std::string> probe_camera_modes(
    const state::AppState& state, std::string_view device_name) {
  const std::string_view name = base::trim_white_space(device_name);
  // Checked before the tools, so a bad name is reported even when they are missing. The limit
  // counts bytes after trimming.
  if (name.empty() || name.size() > MAX_CAMERA_NAME_BYTES) return fail(CAMERA_NAME_INVALID_TEXT);
  if (auto tools = require_media_tools(state); !tools) return std::unexpected(tools.error());
  auto modes = list_device_modes(state, name);
  if (!modes) return fail(PROBE_FAILED_TEXT);
  return records::CameraModeList{std::string(name), std::move(*modes)};
}

std::expected<void, std::string> validate_camera_mode(const state::AppState& state,
                                                      std::string_view device_name,
                                                      const records::CameraMode& mode) {
  if (auto tools = require_media_tools(state); !tools) return std::unexpected(tools.error());
  auto modes = list_device_modes(state, base::trim_white_space(device_name));
  if (!modes) return fail(MODE_LISTING_FAILED_TEXT);
  for (const records::CameraMode& listed : *modes) {
    // Width, height and frame rate must all be equal; the format is not compared, so a mode listed
    // under another format still matches.
    if (listed.width == mode.width && listed.height == mode.height && listed.fps == mode.fps) {
      return {};
    }
  }
  return fail(MODE_NOT_OFFERED_TEXT);
}

// Passes the capture error on unchanged; probe_camera_modes and validate_camera_mode each replace
// it with their own text. The name is used as given, so callers trim it first.
std::expected<std::vector<records::CameraMode>, std::string> list_device_modes(
    const state::AppState& state, std::string_view device_name) {
  auto modes = state.recording.capture->list_modes(device_name);
  if (!modes) return std::unexpected(modes.error());
  std::vector<records::CameraMode> records;
  for (const capture::CaptureMode& mode : *modes) records.push_back(to_record(mode));
  return records;
}

}  // namespace lumetra::application
