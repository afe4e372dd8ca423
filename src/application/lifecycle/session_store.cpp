/*
 * Reads packing sessions through the pool and hands them to callers as SessionResult. A lookup
 * runs its SELECT with one bound key, decode_session_row fills a SessionRow by column position,
 * and to_session_result maps the outcome, so a caller can tell a failed read from a session that
 * does not exist. The SQL texts and the decoder share one column order and must change together.
 */
#include "application/lifecycle/session_store.h"

#include "base/core_utils.h"
#include "base/expected.h"

namespace lumetra::application {
namespace {

using records::RecordingError;
using records::RecordingFailure;

constexpr std::string_view SESSION_BY_ID_SQL =
    "SELECT id, tracking_code, status, started_at, workstation_code, camera1_source_path, "
    "camera2_source_path, final_video_path, error_code, error_message, order_code "
    "FROM packing_sessions WHERE id = ?";

std::unexpected<RecordingFailure> storage(const db::Error& error) {
  return std::unexpected(RecordingFailure(RecordingError::Storage, error.message));
}

// Three outcomes: a database error becomes a Storage failure, no row stays a success holding an
// empty optional, and a row is moved out.
SessionResult to_session_result(db::Result<std::optional<records::SessionRow>> found) {
  if (!found) return storage(found.error());
  return std::move(*found);
}

}  // namespace

db::Result<records::SessionRow> decode_session_row(const db::Row& row) {
  records::SessionRow session;
  LUMETRA_TRY(session.id, row.text(0));
  LUMETRA_TRY(session.tracking_code, row.text(1));
  // Kept as raw text: an unknown status is not rejected here.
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
  if (!lease) return storage(lease.error());
  return to_session_result(
      (*lease)->query_optional(SESSION_BY_REQUEST_ID_SQL, {request_id}, decode_session_row));
}

// ACTIVE_STATUSES brings its own parentheses, and its texts must match the statuses
// is_active_status accepts.
std::string active_session_count_sql() {
  return "SELECT count(*) FROM packing_sessions WHERE workstation_code = ? AND status IN " +
         std::string(ACTIVE_STATUSES);
}

}  // namespace lumetra::application
