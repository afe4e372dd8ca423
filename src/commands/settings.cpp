/*
 * Serves the settings and backup commands for a caller whose role and employee code are already
 * known. Two versions of the settings meet here: the snapshot in the application state and the
 * file under the data root. Reads return one or compare both, while a save changes only the file.
 * A save passes through a chain of checks, each ending the command with its own text, before the
 * file is replaced and an audit record written.
 */
#include "commands/settings.h"

#include "application/auth/admin_access.h"
#include "application/settings/backup.h"
#include "application/settings/changes.h"
#include "base/core_utils.h"
#include "base/expected.h"
#include "commands/entry.h"
#include "infrastructure/capture/capture_backend.h"
#include "state/settings_file.h"
#include "state/settings_json.h"

namespace lumetra::commands {
namespace {

// Returning std::unexpected lets one helper end functions with different value types, since it
// converts to any expected whose error is a string.
std::unexpected<std::string> failure(std::string_view key) {
  return std::unexpected(std::string(base::user_message_for_code(key)));
}

// The settings now in the file; any read error becomes the storage text.
std::expected<state::AppSettings, std::string> stored_settings(const state::AppState& state) {
  auto stored = state::load_settings_file(state.data_root);
  if (!stored) return failure("storage");
  return std::move(*stored);
}

// The modes of a local camera as the capture backend of this run lists them
// (the machine's devices, or the test cameras).
class CaptureModeLister final : public VideoModeLister {
 public:
  // Keeps a pointer without owning the backend, so the backend must outlive the lister.
  explicit CaptureModeLister(const capture::CaptureBackend& backend) : backend_(&backend) {}

  // The FFmpeg path is ignored because the backend does the listing; it stays in the signature for
  // the interface's sake.
  std::expected<std::vector<records::CameraMode>, std::string> list_video_modes(
      const std::filesystem::path&, std::string_view device_name) override {
    auto listed = backend_->list_modes(device_name);
    if (!listed) return std::unexpected(std::move(listed.error()));
    std::vector<records::CameraMode> modes;
    modes.reserve(listed->size());
    for (capture::CaptureMode& mode : *listed) {
      modes.push_back({mode.width, mode.height, mode.fps, std::move(mode.format)});
    }
    return modes;
  }

 private:
  const capture::CaptureBackend* backend_;
};

// Not an argument: the mode lister of this run, for save_settings.
auto capture_mode_lister() {
  // Shaped like an argument reader so that the table can fill the third parameter of
  // save_settings; the name and the page's arguments are unused.
  return [](std::string_view, const CommandContext& context,
            const records::CommandArgs&) -> records::ArgResult<CaptureModeLister> {
    // The capture pointer is dereferenced without a test, so it must be set before save_settings
    // is dispatched.
    return CaptureModeLister(*context.state().recording.capture);
  };
}

}  // namespace

namespace body {

std::expected<state::AppSettings, std::string> get_settings(const Caller& caller) {
  return stored_settings(caller.state);
}

std::expected<RuntimeSettings, std::string> get_runtime_settings(const Caller& caller) {
  const state::AppState& state = caller.state;
  LUMETRA_TRY(state::AppSettings stored, stored_settings(state));
  // Compared unmasked: masking must never make the file look changed.
  RuntimeSettings runtime{.settings = state.settings,
                          .needs_restart = application::settings_differ(stored, state.settings)};
  // Masking is the default: any role text other than exactly "admin" gets it, including a role
  // added later. It alters the copy in the reply, not the running settings.
  if (caller.role != "admin") {
    runtime.settings = application::mask_camera_passwords(std::move(runtime.settings));
  }
  return runtime;
}

std::expected<StorageRootsCheck, std::string> validate_storage_roots(
    const Caller&, const state::AppSettings& settings) {
  return check_storage_roots(settings);
}

std::expected<void, std::string> save_settings(const Caller& caller,
                                               const state::AppSettings& settings,
                                               VideoModeLister& lister) {
  const state::AppState& state = caller.state;
  // The root check comes first and its validation creates both folders, so a draft refused by a
  // later check may already have left them on disk.
  LUMETRA_TRY_VOID(check_storage_roots(settings));
  LUMETRA_TRY_VOID(check_rtsp_addresses(settings));
  LUMETRA_TRY(MediaToolPaths tools,
              require_media_tools(state.recording.ffmpeg_path, state.recording.ffprobe_path));
  LUMETRA_TRY_VOID(check_usb_camera_modes(settings, tools.ffmpeg, lister));
  // The draft is compared with the file and not with the running snapshot, because an earlier save
  // may have changed the file without a restart.
  LUMETRA_TRY(state::AppSettings stored, stored_settings(state));
  LUMETRA_TRY(std::int64_t local_videos, application::count_local_final_videos(state.pool));
  LUMETRA_TRY(std::int64_t pending_sources, application::count_pending_camera_sources(state.pool));
  // Both counts must be read before this decision; a refusal here leaves the file untouched.
  if (application::storage_roots_change_blocked(stored, settings, local_videos, pending_sources)) {
    return std::unexpected(std::string(application::ROOTS_IN_USE_MESSAGE));
  }
  // Saving comes before the audit, so a failed save leaves no SETTINGS_SAVED record. A failed
  // audit write is returned as the result although the file has been replaced by then.
  if (!state::save_settings_file(state.data_root, settings)) return failure("settings");
  return application::write_admin_audit_event(state.pool, {.actor = caller.employee_code,
                                                           .action = "SETTINGS_SAVED",
                                                           .entity_type = "settings",
                                                           .entity_id = std::nullopt});
}

std::expected<std::string, std::string> backup_database_file(const Caller& caller) {
  return application::create_database_backup(caller.state.pool, caller.state.data_root,
                                             caller.employee_code);
}

}  // namespace body

CommandTable settings_commands() {
  return {
      entry(get_settings),
      entry(get_runtime_settings),
      entry(validate_storage_roots, named(state::read_settings_argument)),
      entry(save_settings, named(state::read_settings_argument), capture_mode_lister()),
      entry(backup_database_file),
  };
}

}  // namespace lumetra::commands
