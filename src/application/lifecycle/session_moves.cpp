/*
 * Creates session rows and takes them from status to status, setting times and error columns in
 * the same statement. The order of steps is kept by the rule table: a step called too early, twice
 * or for an unknown id matches no row and gives false or 0, not an error. queue_merge and
 * retry_session also see to it that the session has a merge job. These two write to two tables on
 * the given connection, so they need a surrounding transaction to take effect together.
 */
#include "application/lifecycle/session_moves.h"

#include "application/lifecycle/merge_moves.h"
#include "application/lifecycle/moves.h"
#include "base/expected.h"

namespace lumetra::application::lifecycle {
namespace {

constexpr std::string_view BY_ID = "id = ?";
constexpr std::string_view INTERRUPTED_BEFORE_RESTART =
    "recording was interrupted before application restart";

// Looks up the session half of a move; "queue merge", "retry" and others have a job half under the
// same name.
const MoveRule& session_rule(std::string_view name) {
  return detail::rule(name, Subject::Session);
}

// A move of one session that sets only its updated time besides the status.
db::Result<bool> move_session(db::Connection& connection, const base::Clock& clock,
                              std::string_view name, std::string_view session_id) {
  LUMETRA_TRY(std::int64_t moved,
              detail::move_rows(connection, session_rule(name), "updated_at = ?",
                                {base::timestamp_text(clock)}, BY_ID, {session_id}));
  // No row moved means either an unknown id or a session in a status that the rule does not leave
  // from; callers cannot tell the two apart.
  return moved == 1;
}

}  // namespace

db::Result<void> insert_starting_session(db::Connection& connection, const NewSession& session) {
  const MoveRule& start = session_rule("start");
  // Stays empty without a second camera, so that its column gets NULL and not an empty path.
  std::optional<std::string> camera2_text;
  if (session.camera2_file) camera2_text = session.camera2_file->string();
  // started_at is bound three times, so a new row's start, creation and update times are equal.
  // The status comes from the rule, which keeps the insert in step with the table.
  LUMETRA_TRY(
      std::int64_t inserted,
      connection.execute(
          "INSERT INTO packing_sessions (id, request_id, tracking_code, order_code, "
          "employee_code, workstation_code, status, started_at, camera1_source_path, "
          "camera2_source_path, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {session.id, session.request_id, session.tracking_code, session.order_code,
           session.employee_code, session.workstation_code, start.to, session.started_at,
           session.camera1_file.string(), camera2_text, session.started_at, session.started_at}));
  detail::report(start, NEW_ROW, inserted);
  return {};
}

db::Result<bool> mark_recording(db::Connection& connection, const base::Clock& clock,
                                std::string_view session_id) {
  return move_session(connection, clock, "to Recording", session_id);
}

db::Result<bool> mark_start_failed(db::Connection& connection, const base::Clock& clock,
                                   std::string_view session_id) {
  // Does not use move_session because it also stores an error code. The code is a literal in the
  // set text, so the time is the only set value to bind.
  LUMETRA_TRY(std::int64_t moved,
              detail::move_rows(connection, session_rule("start failed"),
                                "error_code = 'FFMPEG_START_FAILED', updated_at = ?",
                                {base::timestamp_text(clock)}, BY_ID, {session_id}));
  return moved == 1;
}

db::Result<bool> mark_stopping(db::Connection& connection, const base::Clock& clock,
                               std::string_view session_id) {
  return move_session(connection, clock, "to Stopping", session_id);
}

db::Result<bool> queue_merge(db::Connection& connection, const base::Clock& clock,
                             std::string_view session_id) {
  // Read once, so the session's end and update times and the times of a new job are the same.
  const std::string now = base::timestamp_text(clock);
  LUMETRA_TRY(std::int64_t moved,
              detail::move_rows(connection, session_rule("queue merge"),
                                "ended_at = ?, updated_at = ?", {now, now}, BY_ID, {session_id}));
  // A second call finds the session no longer in Stopping and leaves here, before it can touch the
  // jobs.
  if (moved != 1) return false;
  LUMETRA_TRY(auto existing,
              connection.query_optional(
                  "SELECT id FROM processing_jobs WHERE session_id = ? AND job_type = 'merge'",
                  {session_id}, [](const db::Row& row) { return row.text(0); }));
  // A merge job that already exists is left as it is, whatever its status; this keeps a session
  // from getting a second one.
  if (!existing) LUMETRA_TRY_VOID(insert_merge_job(connection, "queue merge", session_id, now));
  return true;
}

// Leaves only from Stopping, while interrupt_active also takes sessions in Starting and Recording.
// The caller supplies the code and message to store.
db::Result<bool> interrupt_stop(db::Connection& connection, const base::Clock& clock,
                                std::string_view session_id, std::string_view error_code,
                                std::string_view error_message) {
  LUMETRA_TRY(std::int64_t moved,
              detail::move_rows(connection, session_rule("interrupt stop"),
                                "error_code = ?, error_message = ?, updated_at = ?",
                                {error_code, error_message, base::timestamp_text(clock)}, BY_ID,
                                {session_id}));
  return moved == 1;
}

db::Result<std::int64_t> interrupt_active(db::Connection& connection, const base::Clock& clock,
                                          std::optional<std::string_view> session_id) {
  const std::string now = base::timestamp_text(clock);
  std::vector<db::Param> where_params;
  // Without an id the list stays empty, to match the empty condition below that has no
  // placeholder. The move then takes in every active session: with one in Starting and two in
  // Recording it returns 3. With an id, the result is at most that session's row.
  if (session_id) where_params.emplace_back(*session_id);
  return detail::move_rows(connection, session_rule("interrupt"),
                           "ended_at = ?, error_code = 'FFMPEG_STOP_TIMEOUT', error_message = ?, "
                           "updated_at = ?",
                           {now, INTERRUPTED_BEFORE_RESTART, now}, session_id ? BY_ID : "",
                           where_params);
}

db::Result<bool> retry_session(db::Connection& connection, const base::Clock& clock,
                               std::string_view session_id) {
  const std::string now = base::timestamp_text(clock);
  LUMETRA_TRY(std::int64_t moved,
              detail::move_rows(connection, session_rule("retry"),
                                "error_code = NULL, error_message = NULL, updated_at = ?", {now},
                                BY_ID, {session_id}));
  // A session that is neither ProcessingFailed nor Interrupted stops here, so a refused retry does
  // not reset the job of, say, a Completed session.
  if (moved != 1) return false;
  // The rule leaves from every job status in the table, PENDING included, so a count of 0 means
  // that the session has no merge job, not that its job was in the wrong status.
  LUMETRA_TRY(std::int64_t jobs,
              detail::move_rows(connection, detail::rule("retry", Subject::Job),
                                "attempts = 0, started_at = NULL, finished_at = NULL, "
                                "error_code = NULL, error_message = NULL, updated_at = ?",
                                {now}, "session_id = ? AND job_type = 'merge'", {session_id}));
  // This happens to a session interrupted before queue_merge ran, for instance while Recording.
  // The new job starts with 0 attempts, like one that was reset.
  if (jobs == 0) LUMETRA_TRY_VOID(insert_merge_job(connection, "retry", session_id, now));
  return true;
}

// Changes the storage status and leaves the session's own status alone. A repeated call finds no
// "Local" row and returns 0.
db::Result<std::int64_t> mark_video_missing(db::Connection& connection, const base::Clock& clock,
                                            std::string_view session_id) {
  return detail::move_rows(connection, detail::rule("mark missing", Subject::Storage),
                           "updated_at = ?", {base::timestamp_text(clock)}, BY_ID, {session_id});
}

// Leaves from "Local" just as mark_video_missing does, so whichever of the two comes first wins,
// and the later one changes nothing.
db::Result<bool> mark_video_deleted(db::Connection& connection, const base::Clock& clock,
                                    std::string_view session_id) {
  LUMETRA_TRY(
      std::int64_t moved,
      detail::move_rows(connection, detail::rule("mark deleted", Subject::Storage),
                        "updated_at = ?", {base::timestamp_text(clock)}, BY_ID, {session_id}));
  return moved == 1;
}

}  // namespace lumetra::application::lifecycle
