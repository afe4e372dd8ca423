#include "infrastructure/db/query_indexes.h"

#include <string_view>

namespace lumetra::db {
namespace {

// One CREATE INDEX IF NOT EXISTS per entry; each names the queries it serves.
constexpr std::string_view QUERY_INDEXES[] = {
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
