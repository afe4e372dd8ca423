#pragma once
// Database rows read back into records. Each decoder reads its columns by name
// (their position does not matter) with strict storage classes: a missing
// column, a NULL in a required field or a value of another class is a decode
// error, and the query that produced the row fails with it.

#include <cstdint>
#include <optional>
#include <string>

#include "infrastructure/db/error.h"
#include "infrastructure/db/statement.h"
#include "records/results.h"

namespace lumetra::records {

// A merge job joined with its packing session; read by the merge worker's claim and by the
// recovery, never sent to the UI.
struct MergeJob {
  std::string id;  // the job's id
  std::string session_id;
  std::int64_t attempts = 0;
  std::string tracking_code;
  std::string employee_code;
  std::string workstation_code;
  std::string started_at;  // decimal Unix seconds
  std::optional<std::string> camera1_source_path;
  std::optional<std::string> camera2_source_path;

  bool operator==(const MergeJob&) const = default;
};

// Columns date, total, completed, failed.
db::Result<DashboardDay> decode_dashboard_day_row(const db::Row& row);
// Columns workstation_code, total, completed, failed, last_at (NULL allowed).
db::Result<DashboardWorkstation> decode_dashboard_workstation_row(const db::Row& row);
// Columns employee_code, full_name, total, completed.
db::Result<DashboardEmployee> decode_dashboard_employee_row(const db::Row& row);
// Columns id, tracking_code, workstation_code, employee_code, status, started_at,
// file_size_bytes (NULL allowed).
db::Result<DashboardRecentSession> decode_recent_session_row(const db::Row& row);
// Columns id, tracking_code, employee_code, workstation_code, status, started_at, ended_at,
// has_final_video, duration_ms, file_size_bytes, storage_status, is_protected.
db::Result<SessionListItem> decode_session_list_row(const db::Row& row);
// Columns employee_code, full_name, role, is_active, created_at, total_sessions,
// completed_sessions, failed_sessions, total_video_bytes, last_session_at (NULL allowed).
db::Result<EmployeeListItem> decode_employee_list_row(const db::Row& row);
// Columns id, session_id, attempts, tracking_code, employee_code, workstation_code,
// started_at, camera1_source_path and camera2_source_path (both NULL allowed).
db::Result<MergeJob> decode_merge_job(const db::Row& row);

}  // namespace lumetra::records
