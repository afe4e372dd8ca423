#include "infrastructure/db/query_indexes.h"

#include <string_view>

namespace lumetra::db {
namespace {

// One CREATE INDEX IF NOT EXISTS per entry; each names the queries it serves.
constexpr std::string_view QUERY_INDEXES[] = {
    // Dashboard: the local-day series and the rolling-window lists read one range of start
    // times in this index alone (started_at is in it too so that it covers the cast).
    "CREATE INDEX IF NOT EXISTS ix_sessions_started_int ON packing_sessions("
    "CAST(started_at AS INTEGER), status, workstation_code, employee_code, started_at)",
    // Dashboard: the bytes of the final videos still stored locally.
    "CREATE INDEX IF NOT EXISTS ix_sessions_local_video_bytes ON packing_sessions(file_size_bytes) "
    "WHERE storage_status = 'Local' AND file_size_bytes IS NOT NULL",
    // Clean-up: the candidates in the order the runs walk them (end time, then id).
    "CREATE INDEX IF NOT EXISTS ix_sessions_retention ON packing_sessions("
    "CAST(ended_at AS INTEGER), id) WHERE status = 'Completed' AND is_protected = 0 "
    "AND storage_status = 'Local' AND ended_at IS NOT NULL",
    // Clean-up: where the previous run stopped, so that each run continues after it. Not a
    // query index but bookkeeping of the same kind: created here, outside the migrations.
    "CREATE TABLE IF NOT EXISTS retention_cursor (id INTEGER PRIMARY KEY CHECK (id = 1), "
    "ended_at INTEGER NOT NULL, session_id TEXT NOT NULL)",
    // Session search: a workstation with a status, newest first, and its count.
    "CREATE INDEX IF NOT EXISTS ix_sessions_workstation_status_started "
    "ON packing_sessions(workstation_code, status, started_at DESC)",
    // Session search: a workstation alone (or with a time range), newest first.
    "CREATE INDEX IF NOT EXISTS ix_sessions_workstation_started "
    "ON packing_sessions(workstation_code, started_at DESC)",
    // Session search: a status alone (or with a time range), newest first.
    "CREATE INDEX IF NOT EXISTS ix_sessions_status_started "
    "ON packing_sessions(status, started_at DESC)",
    // Reprocessing: the reset of a session's merge jobs.
    "CREATE INDEX IF NOT EXISTS ix_jobs_session ON processing_jobs(session_id)",
};

}  // namespace

Result<void> ensure_query_indexes(const Pool& pool) {
  for (std::string_view statement : QUERY_INDEXES) {
    if (statement.empty()) continue;
    if (auto created = pool.execute_batch(statement); !created) return created;
  }
  return pool.execute_batch("PRAGMA optimize;");
}

}  // namespace lumetra::db
