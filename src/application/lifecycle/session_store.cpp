#include "application/lifecycle/session_store.h"

#include "base/core_utils.h"
#include "base/expected.h"

namespace lumetra::application {
namespace {

using records::RecordingError;

constexpr std::string_view SESSION_BY_ID_SQL =
    "SELECT id, tracking_code, status, started_at, workstation_code, camera1_source_path, "
    "camera2_source_path, final_video_path, error_code, error_message, order_code "
    "FROM packing_sessions WHERE id = ?";

std::unexpected<RecordingError> storage() {
  return std::unexpected(RecordingError::Storage);
}

SessionResult to_session_result(db::Result<std::optional<records::SessionRow>> found) {
  if (!found) return storage();
  return std::move(*found);
}

}  // namespace

std::string_view session_status_text(SessionStatus status) {
  switch (status) {
    case SessionStatus::Draft:
      return "Draft";
    case SessionStatus::Validating:
      return "Validating";
    case SessionStatus::Ready:
      return "Ready";
    case SessionStatus::Starting:
      return "Starting";
    case SessionStatus::Recording:
      return "Recording";
    case SessionStatus::Stopping:
      return "Stopping";
    case SessionStatus::Processing:
      return "Processing";
    case SessionStatus::Completed:
      return "Completed";
    case SessionStatus::ValidationFailed:
      return "ValidationFailed";
    case SessionStatus::StartFailed:
      return "StartFailed";
    case SessionStatus::ProcessingFailed:
      return "ProcessingFailed";
    case SessionStatus::Interrupted:
      return "Interrupted";
    case SessionStatus::CameraError:
      return "CameraError";
    case SessionStatus::DiskFull:
      return "DiskFull";
    case SessionStatus::Cancelled:
      return "Cancelled";
  }
  return "Draft";
}

bool is_active_status(SessionStatus status) {
  return status == SessionStatus::Starting || status == SessionStatus::Recording ||
         status == SessionStatus::Stopping;
}

bool transition_allowed(SessionStatus from, SessionStatus to) {
  using S = SessionStatus;
  switch (from) {
    case S::Draft:
      return to == S::Validating || to == S::Cancelled;
    case S::Validating:
      return to == S::Ready || to == S::ValidationFailed || to == S::Cancelled;
    case S::Ready:
      return to == S::Starting || to == S::Cancelled;
    case S::Starting:
      return to == S::Recording || to == S::StartFailed || to == S::Interrupted;
    case S::Recording:
      return to == S::Stopping || to == S::Interrupted || to == S::CameraError;
    case S::Stopping:
      return to == S::Processing || to == S::Interrupted;
    case S::Processing:
      return to == S::Completed || to == S::ProcessingFailed || to == S::Interrupted;
    default:
      return false;  // the ended statuses have no way out
  }
}

db::Result<records::SessionRow> decode_session_row(const db::Row& row) {
  records::SessionRow session;
  LUMETRA_TRY(session.id, row.text(0));
  LUMETRA_TRY(session.tracking_code, row.text(1));
  LUMETRA_TRY(session.status, row.text(2));
  LUMETRA_TRY(session.started_at, row.text(3));
  LUMETRA_TRY(session.workstation_code, row.text(4));
  LUMETRA_TRY(session.camera1_source_path, row.optional_text(5));
  LUMETRA_TRY(session.camera2_source_path, row.optional_text(6));
  LUMETRA_TRY(session.final_video_path, row.optional_text(7));
  LUMETRA_TRY(session.error_code, row.optional_text(8));
  LUMETRA_TRY(session.error_message, row.optional_text(9));
  LUMETRA_TRY(session.order_code, row.optional_text(10));
  return session;
}

SessionResult load_session(const db::Pool& pool, std::string_view session_id) {
  return to_session_result(
      pool.query_optional(SESSION_BY_ID_SQL, {session_id}, decode_session_row));
}

SessionResult find_session_by_request_id(const db::Pool& pool, std::string_view request_id) {
  auto lease = pool.acquire();
  if (!lease) return storage();
  return to_session_result(
      (*lease)->query_optional(SESSION_BY_REQUEST_ID_SQL, {request_id}, decode_session_row));
}

std::expected<void, RecordingError> transition_session_status(const db::Pool& pool,
                                                              std::string_view session_id,
                                                              SessionStatus from,
                                                              SessionStatus to) {
  if (!transition_allowed(from, to)) return storage();
  auto changed = pool.execute(
      "UPDATE packing_sessions SET status = ?, updated_at = ? WHERE id = ? AND status = ?",
      {session_status_text(to), base::current_timestamp(), session_id, session_status_text(from)});
  if (!changed || *changed != 1) return storage();
  return {};
}

void mark_start_failed(const db::Pool& pool, std::string_view session_id) {
  (void)pool.execute(
      "UPDATE packing_sessions SET status = 'StartFailed', error_code = 'FFMPEG_START_FAILED', "
      "updated_at = ? WHERE id = ?",
      {base::current_timestamp(), session_id});
}

void fail_session(const db::Pool& pool, std::string_view session_id, SessionStatus status,
                  std::string_view error_code, std::string_view error_message) {
  (void)pool.execute(
      "UPDATE packing_sessions SET status = ?, error_code = ?, error_message = ?, updated_at = ? "
      "WHERE id = ?",
      {session_status_text(status), error_code, error_message, base::current_timestamp(),
       session_id});
}

std::string active_session_count_sql() {
  return "SELECT count(*) FROM packing_sessions WHERE workstation_code = ? AND status IN " +
         std::string(ACTIVE_STATUSES);
}

}  // namespace lumetra::application
