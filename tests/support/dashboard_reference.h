/*
 * Computes a dashboard directly from packing_sessions and employees. Three functions build the SQL
 * whose day range varies, and reference_dashboard runs these and three fixed statements one after
 * another on the given pool. Today's figures and the range totals are not queried but derived from
 * the daily rows, so the daily statement has to come first. The statements are not joined in a
 * transaction here, so rows written in between can show in some figures and not in others.
 */
#pragma once
// The dashboard figures from its six statements in their plain form (a local
// date computed for every session, once per day of the range; no index in
// mind). Slow on a large table, but plainly what each figure means: the tests
// hold the program's figures against them, and the benchmark times them on the
// same file.

#include <fmt/core.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/expected.h"
#include "infrastructure/db/pool.h"
#include "records/db_rows.h"
#include "records/results.h"

namespace lumetra::testing {

// Contains its own parentheses, because it is put into the SQL text straight after IN; a single
// bound parameter could not stand for a list.
inline constexpr const char* REFERENCE_FAILED_STATUSES =
    "('Interrupted', 'ProcessingFailed', 'StartFailed', 'CameraError')";

// The recursive part lists the local dates from days - 1 days ago up to today: 7 gives seven rows,
// and 1 gives today alone. The LEFT JOIN keeps a day without sessions, and count(s.id) makes its
// total 0 because it ignores the NULL id.
inline std::string reference_daily_sql(std::int64_t days) {
  return fmt::format(
      "WITH RECURSIVE spine(d) AS ( SELECT date('now', 'localtime', '-{} days') UNION ALL "
      "SELECT date(d, '+1 day') FROM spine WHERE d < date('now', 'localtime') ) "
      "SELECT spine.d AS date, count(s.id) AS total, coalesce(sum(CASE WHEN s.status = "
      "'Completed' THEN 1 ELSE 0 END), 0) AS completed, coalesce(sum(CASE WHEN s.status IN {} "
      "THEN 1 ELSE 0 END), 0) AS failed FROM spine LEFT JOIN packing_sessions s ON "
      "date(CAST(s.started_at AS INTEGER), 'unixepoch', 'localtime') = spine.d "
      "GROUP BY spine.d ORDER BY spine.d",
      days - 1, REFERENCE_FAILED_STATUSES);
}

// The window here is days times 24 hours back from this moment, not local calendar days as in the
// daily statement. With days = 1 it also holds yesterday evening's sessions, so the totals of the
// two need not agree. Workstations with equal totals come in no fixed order.
inline std::string reference_workstations_sql(std::int64_t days) {
  return fmt::format(
      "SELECT workstation_code, count(*) AS total, coalesce(sum(CASE WHEN status = 'Completed' "
      "THEN 1 ELSE 0 END), 0) AS completed, coalesce(sum(CASE WHEN status IN {} THEN 1 ELSE 0 "
      "END), 0) AS failed, max(started_at) AS last_at FROM packing_sessions WHERE "
      "CAST(started_at AS INTEGER) >= CAST(strftime('%s', 'now', '-{} days') AS INTEGER) "
      "GROUP BY workstation_code ORDER BY total DESC",
      REFERENCE_FAILED_STATUSES, days);
}

// The LEFT JOIN keeps sessions whose employee has no row in employees and shows the code in place
// of the name. When totals are equal at fifth place, the statement does not settle who is listed.
inline std::string reference_employees_sql(std::int64_t days) {
  return fmt::format(
      "SELECT s.employee_code, coalesce(e.full_name, s.employee_code) AS full_name, count(*) AS "
      "total, coalesce(sum(CASE WHEN s.status = 'Completed' THEN 1 ELSE 0 END), 0) AS completed "
      "FROM packing_sessions s LEFT JOIN employees e ON e.employee_code = s.employee_code WHERE "
      "CAST(s.started_at AS INTEGER) >= CAST(strftime('%s', 'now', '-{} days') AS INTEGER) "
      "GROUP BY s.employee_code, e.full_name ORDER BY total DESC LIMIT 5",
      days);
}

inline db::Result<records::Dashboard> reference_dashboard(const db::Pool& pool,
                                                          std::int64_t range_days) {
  records::Dashboard d;
  // A range of 0 becomes 1 and 365 becomes 90. The lower bound also guarantees that the daily list
  // has at least one row.
  d.range_days = std::clamp<std::int64_t>(range_days, 1, 90);
  LUMETRA_TRY(d.daily, pool.query_all(reference_daily_sql(d.range_days), {},
                                      records::decode_dashboard_day_row));
  // The rows are in date order and end with today. back() relies on the list not being empty.
  d.today_total = d.daily.back().total;
  d.today_completed = d.daily.back().completed;
  d.today_failed = d.daily.back().failed;
  for (const auto& day : d.daily) {
    d.range_total += day.total;
    d.range_completed += day.completed;
    d.range_failed += day.failed;
  }
  LUMETRA_TRY(d.active_now, pool.query_int64("SELECT count(*) FROM packing_sessions WHERE status "
                                             "IN ('Starting', 'Recording', 'Stopping')"));
  // Sessions without a recorded size are ignored by sum, and coalesce turns the NULL of an empty
  // selection into 0.
  LUMETRA_TRY(d.video_bytes, pool.query_int64("SELECT coalesce(sum(file_size_bytes), 0) FROM "
                                              "packing_sessions WHERE storage_status = 'Local'"));
  LUMETRA_TRY(d.by_workstation, pool.query_all(reference_workstations_sql(d.range_days), {},
                                               records::decode_dashboard_workstation_row));
  LUMETRA_TRY(d.top_employees, pool.query_all(reference_employees_sql(d.range_days), {},
                                              records::decode_dashboard_employee_row));
  // The latest sessions regardless of the range. The cast sorts by number; as text, '9' would rank
  // above '10'.
  LUMETRA_TRY(d.recent, pool.query_all("SELECT id, tracking_code, workstation_code, "
                                       "employee_code, status, started_at, file_size_bytes FROM "
                                       "packing_sessions ORDER BY CAST(started_at AS INTEGER) "
                                       "DESC LIMIT 6",
                                       {}, records::decode_recent_session_row));
  return d;
}

}  // namespace lumetra::testing
