#pragma once
// The rows of packing_sessions as the recording flows read and change them:
// the fifteen statuses and which moves between them are allowed, the two
// loaders, the guarded status change and the two unguarded failure writes.
// Every database failure reaches the caller as RecordingError::Storage.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "infrastructure/db/pool.h"
#include "infrastructure/db/statement.h"
#include "records/active_session.h"
#include "records/command_error.h"

namespace lumetra::application {

enum class SessionStatus {
  Draft,
  Validating,
  Ready,
  Starting,
  Recording,
  Stopping,
  Processing,
  Completed,
  ValidationFailed,
  StartFailed,
  ProcessingFailed,
  Interrupted,
  CameraError,
  DiskFull,
  Cancelled,
};

inline constexpr std::array<SessionStatus, 15> ALL_SESSION_STATUSES = {
    SessionStatus::Draft,       SessionStatus::Validating,       SessionStatus::Ready,
    SessionStatus::Starting,    SessionStatus::Recording,        SessionStatus::Stopping,
    SessionStatus::Processing,  SessionStatus::Completed,        SessionStatus::ValidationFailed,
    SessionStatus::StartFailed, SessionStatus::ProcessingFailed, SessionStatus::Interrupted,
    SessionStatus::CameraError, SessionStatus::DiskFull,         SessionStatus::Cancelled,
};

// The stored text, which is the status's name.
std::string_view session_status_text(SessionStatus status);
bool is_active_status(SessionStatus status);
// Whether a session may move from `from` to `to`; a status never moves to itself.
bool transition_allowed(SessionStatus from, SessionStatus to);

// The active statuses as an SQL list, for statements that need the active set.
inline constexpr std::string_view ACTIVE_STATUSES = "('Starting', 'Recording', 'Stopping')";

// The eleven view columns, in the order decode_session_row reads them.
inline constexpr std::string_view SESSION_VIEW_COLUMNS =
    "id, tracking_code, status, started_at, workstation_code, camera1_source_path, "
    "camera2_source_path, final_video_path, error_code, error_message, order_code";

using SessionResult = std::expected<std::optional<records::SessionRow>, records::RecordingError>;

// Reads the view columns by position; positions 0 to 4 must be non-NULL text.
db::Result<records::SessionRow> decode_session_row(const db::Row& row);

SessionResult load_session(const db::Pool& pool, std::string_view session_id);
SessionResult find_session_by_request_id(const db::Pool& pool, std::string_view request_id);

// The session-by-request-id statement, for a caller inside its own transaction.
inline constexpr std::string_view SESSION_BY_REQUEST_ID_SQL =
    "SELECT id, tracking_code, status, started_at, workstation_code, camera1_source_path, "
    "camera2_source_path, final_video_path, error_code, error_message, order_code "
    "FROM packing_sessions WHERE request_id = ?";

// Compare-and-set: refused pairs fail without touching the database, and the
// update must change exactly one row (the row still in `from`).
std::expected<void, records::RecordingError> transition_session_status(const db::Pool& pool,
                                                                       std::string_view session_id,
                                                                       SessionStatus from,
                                                                       SessionStatus to);

// Unguarded, best effort: the outcome is not looked at.
void mark_start_failed(const db::Pool& pool, std::string_view session_id);
void fail_session(const db::Pool& pool, std::string_view session_id, SessionStatus status,
                  std::string_view error_code, std::string_view error_message);

// Counts the active sessions of one workstation (bound with its code).
std::string active_session_count_sql();

}  // namespace lumetra::application
