/*
 * Changes one session's protection flag, or turns its stored video path into a checked file and
 * hands that to the desktop. Both open calls take the same path: find_final_video reads the row,
 * resolve_local_video tests its columns, and open_and_audit starts the viewer. The first failing
 * step returns its text, so nothing is opened before all path checks have passed. An audit event
 * is written last, after the action itself has succeeded.
 */
#include "application/history/sessions.h"

#include <system_error>

#include "application/auth/access.h"
#include "base/core_utils.h"
#include "base/expected.h"
#include "platform/open_in_explorer.h"
#include "platform/storage_path.h"

namespace lumetra::application {
namespace {

std::unexpected<std::string> fail(std::string_view text) {
  return std::unexpected(std::string(text));
}

// Owns its column values. A NULL path is a readable row here, so it ends in NO_FINAL_VIDEO_TEXT
// and not in a storage failure.
struct FinalVideoRow {
  std::string storage_status;
  std::optional<std::string> final_video_path;
};

std::expected<void, std::string> open_and_audit(const state::AppState& state,
                                                std::string_view actor, std::string_view session_id,
                                                const std::filesystem::path& target,
                                                std::string_view action) {
  // Opening comes before auditing, so a viewer that could not be started leaves no opened event.
  if (!platform::open_in_explorer(target)) return fail(VIDEO_OPEN_FAILED_TEXT);
  return write_audit_event(state, {.actor = actor,
                                   .action = action,
                                   .entity_type = "packing_session",
                                   .entity_id = session_id});
}

}  // namespace

std::expected<void, std::string> protect_session(const state::AppState& state,
                                                 std::string_view actor,
                                                 std::string_view session_id, bool is_protected) {
  auto changed = state.pool.execute(
      "UPDATE packing_sessions SET is_protected = ?, updated_at = ? WHERE id = ?",
      {is_protected, base::current_timestamp(), session_id});
  if (!changed) return fail(STORAGE_FAILURE_TEXT);
  // An UPDATE counts matched rows even when the flag already had this value, so a count of 0 means
  // that no row has this id.
  if (*changed != 1) return fail(SESSION_NOT_FOUND_TEXT);
  return write_audit_event(state,
                           {.actor = actor,
                            .action = is_protected ? "SESSION_PROTECTED" : "SESSION_UNPROTECTED",
                            .entity_type = "packing_session",
                            .entity_id = session_id});
}

std::expected<std::filesystem::path, std::string> resolve_local_video(
    const std::filesystem::path& video_root, std::string_view storage_status,
    const std::optional<std::string>& final_video_path) {
  if (storage_status != "Local") return fail(VIDEO_NOT_LOCAL_TEXT);
  if (!final_video_path) return fail(NO_FINAL_VIDEO_TEXT);
  auto resolved = platform::resolve_inside_root(video_root, *final_video_path);
  if (!resolved) return fail(VIDEO_PATH_INVALID_TEXT);
  // The error_code overload does not throw; a file system error while looking at the path gives
  // false and is reported as a missing file.
  std::error_code error;
  if (!std::filesystem::is_regular_file(*resolved, error)) return fail(VIDEO_FILE_MISSING_TEXT);
  return std::move(*resolved);
}

std::expected<std::filesystem::path, std::string> find_final_video(const state::AppState& state,
                                                                   std::string_view session_id) {
  // The status is part of the condition, so an unknown id and a session that is not Completed both
  // give no row and the same text.
  auto row = state.pool.query_optional(
      "SELECT storage_status, final_video_path FROM packing_sessions WHERE id = ? AND status = "
      "'Completed'",
      {session_id}, [](const db::Row& row) -> db::Result<FinalVideoRow> {
        LUMETRA_TRY(auto storage_status, row.text(0));
        LUMETRA_TRY(auto final_video_path, row.optional_text(1));
        return FinalVideoRow{std::move(storage_status), std::move(final_video_path)};
      });
  // The outer result tells whether the query worked, the inner optional whether it found a row;
  // test them in this order.
  if (!row) return fail(STORAGE_FAILURE_TEXT);
  if (!*row) return fail(NO_FINAL_VIDEO_TEXT);
  return resolve_local_video(state.settings.storage.video_root, (*row)->storage_status,
                             (*row)->final_video_path);
}

std::expected<void, std::string> open_session_video(const state::AppState& state,
                                                    std::string_view actor,
                                                    std::string_view session_id) {
  LUMETRA_TRY(std::filesystem::path video, find_final_video(state, session_id));
  return open_and_audit(state, actor, session_id, video, "VIDEO_OPENED");
}

std::expected<void, std::string> open_session_folder(const state::AppState& state,
                                                     std::string_view actor,
                                                     std::string_view session_id) {
  LUMETRA_TRY(std::filesystem::path video, find_final_video(state, session_id));
  // The parent of a root path is that path itself: "/" has the parent "/". The comparison catches
  // this case, which has_parent_path alone would let through.
  if (!video.has_parent_path() || video.parent_path() == video) {
    return fail(VIDEO_FOLDER_MISSING_TEXT);
  }
  return open_and_audit(state, actor, session_id, video.parent_path(), "VIDEO_FOLDER_OPENED");
}

}  // namespace lumetra::application
