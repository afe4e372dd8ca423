/*
 * Answers read-only questions about packing sessions from the database. The list decodes whole
 * rows and turns each into a view; the preview lookup reads a single path column and derives the
 * image's path from it, keeping both inside the session folder; the status lookup loads one
 * session and passes its status on only once the recording has ended. Nothing here changes a row
 * or opens an image.
 */
#include "application/recording/queries.h"

#include "application/lifecycle/session_store.h"
#include "application/lifecycle/status.h"
#include "application/recording/plan.h"
#include "base/text.h"
#include "platform/storage_path.h"

namespace lumetra::application {
namespace {

constexpr std::string_view PREVIEW_CAMERA_INVALID = "Camera preview không hợp lệ.";
constexpr std::string_view PREVIEW_READ_FAILED = "Không thể đọc preview camera.";
constexpr std::string_view SESSION_NOT_FOUND = "Không tìm thấy phiên đóng gói.";
constexpr std::string_view PREVIEW_PATH_INVALID = "Đường dẫn preview không hợp lệ.";

std::unexpected<std::string> text(std::string_view message) {
  return std::unexpected(std::string(message));
}

}  // namespace

std::expected<std::vector<records::ActiveSession>, records::RecordingFailure> list_active_sessions(
    const state::AppState& state) {
  // The row decoder is shared with the start's lookup by request id, so a change to the decoder or
  // to this column list has to keep both queries working.
  auto rows = state.pool.query_all(
      "SELECT id, tracking_code, status, started_at, workstation_code, camera1_source_path, "
      "camera2_source_path, final_video_path, error_code, error_message, order_code "
      "FROM packing_sessions WHERE status IN " +
          std::string(ACTIVE_STATUSES) + " ORDER BY started_at",
      {}, decode_session_row);
  if (!rows) {
    return std::unexpected(
        records::RecordingFailure(records::RecordingError::Storage, rows.error().message));
  }
  std::vector<records::ActiveSession> sessions;
  sessions.reserve(rows->size());
  for (const records::SessionRow& row : *rows) {
    sessions.push_back(records::build_active_session_view(row));
  }
  return sessions;
}

std::expected<std::optional<records::RecordingPreview>, std::string> recording_preview(
    const state::AppState& state, std::string_view session_id, std::string_view camera_id) {
  const std::string camera = base::trim_and_ascii_lower(camera_id);
  std::string_view column;
  if (camera == "cam1") {
    column = "camera1_source_path";
  } else if (camera == "cam2") {
    column = "camera2_source_path";
  } else {
    return text(PREVIEW_CAMERA_INVALID);
  }
  // Only the two fixed column names above ever enter the statement.
  auto stored = state.pool.query_optional(
      "SELECT " + std::string(column) + " FROM packing_sessions WHERE id = ?", {session_id},
      [](const db::Row& row) { return row.optional_text(0); });
  // The result has three layers: a failed query, then no row for the id, then a NULL column. The
  // last is no error: a start whose optional camera 2 failed sets camera2_source_path to NULL, and
  // "cam2" then yields an empty result.
  if (!stored) return text(PREVIEW_READ_FAILED);
  if (!*stored) return text(SESSION_NOT_FOUND);
  if (!**stored) return std::optional<records::RecordingPreview>();

  const std::filesystem::path folder = state.settings.storage.temp_root / session_id;
  auto camera_file = platform::resolve_inside_root(folder, ***stored);
  if (!camera_file) return text(PREVIEW_PATH_INVALID);
  // The image is a different path from the one just resolved, so it goes through the same check
  // itself before it is returned.
  auto preview = platform::resolve_inside_root(folder, preview_image_path(*camera_file));
  if (!preview) return text(PREVIEW_PATH_INVALID);
  return records::RecordingPreview{.path = preview->string()};
}

std::optional<std::string> ended_session_status(const db::Pool& pool, std::string_view session_id) {
  auto row = load_session(pool, session_id);
  // A read error, an unknown id and a session still active all give nothing; a caller cannot tell
  // them apart. The order of the tests keeps an empty row from being dereferenced.
  if (!row || !*row || !recording_has_ended((*row)->status)) return std::nullopt;
  return (*row)->status;
}

}  // namespace lumetra::application
