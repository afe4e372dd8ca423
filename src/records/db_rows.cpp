/*
 * Decodes database rows into the records for the dashboard, the session and employee lists, and
 * merge jobs. Columns are fetched by name, so their order in a query does not matter, but a
 * renamed column or alias must be changed here too. Each read goes through LUMETRA_TRY, and the
 * record is returned only after the last one. The optional readers mark the columns that may have
 * no value.
 */
#include "records/db_rows.h"

#include "base/expected.h"

namespace lumetra::records {

// The three counts are taken as the query gives them; nothing here checks that completed and
// failed add up to total.
db::Result<DashboardDay> decode_dashboard_day_row(const db::Row& row) {
  DashboardDay day;
  LUMETRA_TRY(day.date, row.text("date"));
  LUMETRA_TRY(day.total, row.int64("total"));
  LUMETRA_TRY(day.completed, row.int64("completed"));
  LUMETRA_TRY(day.failed, row.int64("failed"));
  return day;
}

db::Result<DashboardWorkstation> decode_dashboard_workstation_row(const db::Row& row) {
  DashboardWorkstation workstation;
  LUMETRA_TRY(workstation.workstation_code, row.text("workstation_code"));
  LUMETRA_TRY(workstation.total, row.int64("total"));
  LUMETRA_TRY(workstation.completed, row.int64("completed"));
  LUMETRA_TRY(workstation.failed, row.int64("failed"));
  // Optional, unlike the counts, so a workstation without a last time can still be listed.
  LUMETRA_TRY(workstation.last_at, row.optional_text("last_at"));
  return workstation;
}

// Carries no failed count, unlike the day and workstation rows, so a query for it need not supply
// one.
db::Result<DashboardEmployee> decode_dashboard_employee_row(const db::Row& row) {
  DashboardEmployee employee;
  LUMETRA_TRY(employee.employee_code, row.text("employee_code"));
  LUMETRA_TRY(employee.full_name, row.text("full_name"));
  LUMETRA_TRY(employee.total, row.int64("total"));
  LUMETRA_TRY(employee.completed, row.int64("completed"));
  return employee;
}

db::Result<DashboardRecentSession> decode_recent_session_row(const db::Row& row) {
  DashboardRecentSession session;
  LUMETRA_TRY(session.id, row.text("id"));
  LUMETRA_TRY(session.tracking_code, row.text("tracking_code"));
  LUMETRA_TRY(session.workstation_code, row.text("workstation_code"));
  LUMETRA_TRY(session.employee_code, row.text("employee_code"));
  LUMETRA_TRY(session.status, row.text("status"));
  LUMETRA_TRY(session.started_at, row.text("started_at"));
  // The one optional column of this row; the status and start time beside it are required.
  LUMETRA_TRY(session.file_size_bytes, row.optional_int64("file_size_bytes"));
  return session;
}

// End time, duration and file size are optional, which leaves room for a session that has not
// ended.
db::Result<SessionListItem> decode_session_list_row(const db::Row& row) {
  SessionListItem item;
  LUMETRA_TRY(item.id, row.text("id"));
  LUMETRA_TRY(item.tracking_code, row.text("tracking_code"));
  LUMETRA_TRY(item.employee_code, row.text("employee_code"));
  LUMETRA_TRY(item.workstation_code, row.text("workstation_code"));
  LUMETRA_TRY(item.status, row.text("status"));
  LUMETRA_TRY(item.started_at, row.text("started_at"));
  LUMETRA_TRY(item.ended_at, row.optional_text("ended_at"));
  // The list takes a flag for the final video, not its path, so the query must compute
  // has_final_video itself.
  LUMETRA_TRY(item.has_final_video, row.boolean("has_final_video"));
  LUMETRA_TRY(item.duration_ms, row.optional_int64("duration_ms"));
  LUMETRA_TRY(item.file_size_bytes, row.optional_int64("file_size_bytes"));
  LUMETRA_TRY(item.storage_status, row.text("storage_status"));
  LUMETRA_TRY(item.is_protected, row.boolean("is_protected"));
  return item;
}

db::Result<EmployeeListItem> decode_employee_list_row(const db::Row& row) {
  EmployeeListItem item;
  LUMETRA_TRY(item.employee_code, row.text("employee_code"));
  LUMETRA_TRY(item.full_name, row.text("full_name"));
  LUMETRA_TRY(item.role, row.text("role"));
  LUMETRA_TRY(item.is_active, row.boolean("is_active"));
  LUMETRA_TRY(item.created_at, row.text("created_at"));
  LUMETRA_TRY(item.total_sessions, row.int64("total_sessions"));
  LUMETRA_TRY(item.completed_sessions, row.int64("completed_sessions"));
  LUMETRA_TRY(item.failed_sessions, row.int64("failed_sessions"));
  // Read as a plain integer, while a single session's size is optional. SQL's SUM over no rows
  // yields NULL, so a query that sums sizes has to turn that into a number for an employee without
  // sessions.
  LUMETRA_TRY(item.total_video_bytes, row.int64("total_video_bytes"));
  LUMETRA_TRY(item.last_session_at, row.optional_text("last_session_at"));
  return item;
}

// Joins job columns with those of its session, so both ids are needed: id names the job,
// session_id the recording.
db::Result<MergeJob> decode_merge_job(const db::Row& row) {
  MergeJob job;
  LUMETRA_TRY(job.id, row.text("id"));
  LUMETRA_TRY(job.session_id, row.text("session_id"));
  LUMETRA_TRY(job.attempts, row.int64("attempts"));
  LUMETRA_TRY(job.tracking_code, row.text("tracking_code"));
  LUMETRA_TRY(job.employee_code, row.text("employee_code"));
  LUMETRA_TRY(job.workstation_code, row.text("workstation_code"));
  LUMETRA_TRY(job.started_at, row.text("started_at"));
  // Either camera path may be absent and the row still decodes; code that uses the job has to
  // check which sources it has.
  LUMETRA_TRY(job.camera1_source_path, row.optional_text("camera1_source_path"));
  LUMETRA_TRY(job.camera2_source_path, row.optional_text("camera2_source_path"));
  return job;
}

}  // namespace lumetra::records
