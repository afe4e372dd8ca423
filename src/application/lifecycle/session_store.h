#pragma once
// The rows of packing_sessions as the recording flows read them: the view
// columns, their decoder and the two loaders. Their status changes are
// session_moves.h's.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "application/lifecycle/status.h"
#include "infrastructure/db/pool.h"
#include "infrastructure/db/statement.h"
#include "records/active_session.h"
#include "records/command_error.h"

namespace lumetra::application {

// The eleven view columns, in the order decode_session_row reads them.
inline constexpr std::string_view SESSION_VIEW_COLUMNS =
    "id, tracking_code, status, started_at, workstation_code, camera1_source_path, "
    "camera2_source_path, final_video_path, error_code, error_message, order_code";

// A failed read is a Storage failure carrying the database's text.
using SessionResult = std::expected<std::optional<records::SessionRow>, records::RecordingFailure>;

// Reads the view columns by position; positions 0 to 4 must be non-NULL text.
db::Result<records::SessionRow> decode_session_row(const db::Row& row);

SessionResult load_session(const db::Pool& pool, std::string_view session_id);
SessionResult find_session_by_request_id(const db::Pool& pool, std::string_view request_id);

// The session-by-request-id statement, for a caller inside its own transaction.
inline constexpr std::string_view SESSION_BY_REQUEST_ID_SQL =
    "SELECT id, tracking_code, status, started_at, workstation_code, camera1_source_path, "
    "camera2_source_path, final_video_path, error_code, error_message, order_code "
    "FROM packing_sessions WHERE request_id = ?";

// Counts the active sessions of one workstation (bound with its code).
std::string active_session_count_sql();

}  // namespace lumetra::application
