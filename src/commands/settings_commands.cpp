/*
 * Serves the settings and backup commands from the application state alone, finding out who is
 * signed in before doing anything else. The access check yields either the actor for the audit or
 * the kind of reader, which decides on masking. Reads draw on the running snapshot, the settings
 * file or both; a save runs its checks from the draft itself to the stored data and then replaces
 * the file.
 */
#include "commands/settings_commands.h"

#include "application/auth/admin_access.h"
#include "application/settings/backup.h"
#include "application/settings/changes.h"
#include "base/core_utils.h"
#include "base/expected.h"
#include "state/settings_file.h"

namespace lumetra::commands {
namespace {

// The key selects a user text, so internal error details are not shown to the user.
std::unexpected<std::string> failure(std::string_view key) {
  return std::unexpected(std::string(base::user_message_for_code(key)));
}

// The settings now in the file; any read error becomes the storage text.
std::expected<state::AppSettings, std::string> stored_settings(const state::AppState& state) {
  auto stored = state::load_settings_file(state.data_root);
  if (!stored) return failure("storage");
  return std::move(*stored);
}

}  // namespace

std::expected<state::AppSettings, std::string> get_settings(const state::AppState& state) {
  LUMETRA_TRY_VOID(application::require_admin(state));
  return stored_settings(state);
}

std::expected<RuntimeSettings, std::string> get_runtime_settings(const state::AppState& state) {
  // Read first, so a refused employee causes no file access; the result is needed again below to
  // choose masking.
  LUMETRA_TRY(application::RuntimeReader reader, application::runtime_settings_reader(state));
  LUMETRA_TRY(state::AppSettings stored, stored_settings(state));
  // Compared unmasked: masking must never make the file look changed.
  RuntimeSettings runtime{.settings = state.settings,
                          .needs_restart = application::settings_differ(stored, state.settings)};
  // Written as "not an administrator" so that a new kind of reader gets masked passwords unless
  // this test is changed.
  if (reader != application::RuntimeReader::Administrator) {
    runtime.settings = application::mask_camera_passwords(std::move(runtime.settings));
  }
  return runtime;
}

std::expected<StorageRootsCheck, std::string> validate_storage_roots(
    const state::AppState& state, const state::AppSettings& settings) {
  // Needed ahead of the check, which is more than a read: its validation creates missing root
  // folders.
  LUMETRA_TRY_VOID(application::require_admin(state));
  return check_storage_roots(settings);
}

std::expected<void, std::string> save_settings(const state::AppState& state,
                                               const state::AppSettings& settings,
                                               VideoModeLister& lister) {
  // The actor is held until the end, where the audit record names the employee who passed this
  // check.
  LUMETRA_TRY(std::string actor, application::require_admin(state));
  LUMETRA_TRY_VOID(check_storage_roots(settings));
  LUMETRA_TRY_VOID(check_rtsp_addresses(settings));
  LUMETRA_TRY(MediaToolPaths tools,
              require_media_tools(state.recording.ffmpeg_path, state.recording.ffprobe_path));
  // Comes after require_media_tools because the lister receives the FFmpeg path that was just
  // confirmed to exist.
  LUMETRA_TRY_VOID(check_usb_camera_modes(settings, tools.ffmpeg, lister));
  // The roots in the file count as the current ones here, even if the program still runs with
  // older settings.
  LUMETRA_TRY(state::AppSettings stored, stored_settings(state));
  LUMETRA_TRY(std::int64_t local_videos, application::count_local_final_videos(state.pool));
  LUMETRA_TRY(std::int64_t pending_sources, application::count_pending_camera_sources(state.pool));
  if (application::storage_roots_change_blocked(stored, settings, local_videos, pending_sources)) {
    return std::unexpected(std::string(application::ROOTS_IN_USE_MESSAGE));
  }
  // The last step that can refuse the save; the audit follows it, so its failure is reported with
  // the new file already in place.
  if (!state::save_settings_file(state.data_root, settings)) return failure("settings");
  return application::write_admin_audit_event(
      state, application::AdminAuditEvent{.actor = actor,
                                          .action = "SETTINGS_SAVED",
                                          .entity_type = "settings",
                                          .entity_id = std::nullopt});
}

std::expected<std::string, std::string> backup_database_file(const state::AppState& state) {
  // The backup takes the employee code as an argument, so the access check has to come first to
  // supply it.
  LUMETRA_TRY(std::string actor, application::require_admin(state));
  return application::create_database_backup(state.pool, state.data_root, actor);
}

}  // namespace lumetra::commands
