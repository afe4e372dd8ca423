/*
 * Moves merge jobs between statuses, and moves the session along when a job succeeds or fails for
 * good. Each update looks up its rule by name and gives detail::move_rows the other columns to
 * set; the condition on the old status and the report to observers come from there. Nothing here
 * begins or commits a transaction. Where two rows change, the session goes first and an error
 * returns at once, so undoing the first change is left to the caller's transaction.
 */
#include "application/lifecycle/merge_moves.h"

#include <array>

#include "application/lifecycle/moves.h"
#include "base/expected.h"
#include "base/uuid.h"

namespace lumetra::application::lifecycle {
namespace {

constexpr std::string_view BY_ID = "id = ?";
constexpr std::string_view FAILURE_MESSAGE = "merge or final ffprobe failed";

// Fixes the subject because names such as "complete" and "fail merge" stand in the table once for
// a session and once for a job.
const MoveRule& job_rule(std::string_view name) {
  return detail::rule(name, Subject::Job);
}

}  // namespace

// The move name selects the rule, which supplies the stored status and the name that observers
// see. The caller passes its own time, so the job can carry the same one as the session update
// before it.
db::Result<void> insert_merge_job(db::Connection& connection, std::string_view move_name,
                                  std::string_view session_id, const std::string& now) {
  const MoveRule& rule = job_rule(move_name);
  LUMETRA_TRY(
      std::int64_t inserted,
      connection.execute("INSERT INTO processing_jobs (id, session_id, job_type, status, attempts, "
                         "created_at, updated_at) VALUES (?, ?, 'merge', ?, 0, ?, ?)",
                         {base::new_uuid_v4(), session_id, rule.to, now, now}));
  // An insert does not pass through move_rows, so it has to report itself.
  detail::report(rule, NEW_ROW, inserted);
  return {};
}

db::Result<bool> claim_job(db::Connection& connection, const base::Clock& clock,
                           std::string_view job_id) {
  const std::string now = base::timestamp_text(clock);
  LUMETRA_TRY(std::int64_t moved,
              detail::move_rows(connection, job_rule("claim"), "started_at = ?, updated_at = ?",
                                {now, now}, BY_ID, {job_id}));
  // The status test inside the UPDATE settles a race: of two claims on one PENDING job, the first
  // changes 1 row, the second finds it RUNNING, changes 0 and gives false.
  return moved == 1;
}

db::Result<void> complete_session(db::Connection& connection, const base::Clock& clock,
                                  const records::MergeJob& job,
                                  const std::filesystem::path& final_path, std::int64_t duration_ms,
                                  std::int64_t file_size_bytes) {
  const std::string now = base::timestamp_text(clock);
  LUMETRA_TRY(std::int64_t completed,
              detail::move_rows(connection, detail::rule("complete", Subject::Session),
                                "final_video_path = ?, duration_ms = ?, file_size_bytes = ?, "
                                "error_code = NULL, error_message = NULL, updated_at = ?",
                                {final_path.string(), duration_ms, file_size_bytes, now}, BY_ID,
                                {job.session_id}));
  // Returning here keeps the job from becoming SUCCEEDED for a session that was not completed.
  if (completed != 1) {
    return std::unexpected(
        db::Error::of(db::ErrorKind::RowCount, std::string(COMPLETION_ROW_COUNT_ERROR)));
  }
  LUMETRA_TRY_VOID(detail::move_rows(connection, job_rule("complete"),
                                     "finished_at = ?, error_code = NULL, error_message = NULL, "
                                     "updated_at = ?",
                                     {now, now}, BY_ID, {job.id}));
  return {};
}

db::Result<void> record_failed_attempt(db::Connection& connection, const base::Clock& clock,
                                       const records::MergeJob& job, std::string_view code,
                                       std::int64_t attempt_limit) {
  // Counts from the job record passed in, not from the table. With a limit of 3, a record with 1
  // attempt gives 2 and the job waits again; one with 2 gives 3, which is final. A limit of 1 or
  // less makes the first failure final.
  const std::int64_t attempts = job.attempts + 1;
  const bool final_attempt = attempts >= attempt_limit;
  const std::string now = base::timestamp_text(clock);
  if (final_attempt) {
    LUMETRA_TRY_VOID(detail::move_rows(connection, detail::rule("fail merge", Subject::Session),
                                       "error_code = ?, error_message = ?, updated_at = ?",
                                       {code, FAILURE_MESSAGE, now}, BY_ID, {job.session_id}));
  }
  // The finish time is bound as NULL while another attempt is to come. Both branches are wrapped
  // in db::Param because the conditional needs one common type.
  LUMETRA_TRY_VOID(detail::move_rows(
      connection, job_rule(final_attempt ? "fail merge" : "fail attempt"),
      "attempts = ?, finished_at = ?, error_code = ?, error_message = ?, updated_at = ?",
      {attempts, final_attempt ? db::Param(now) : db::Param(nullptr), code, FAILURE_MESSAGE, now},
      BY_ID, {job.id}));
  return {};
}

// False means that the job was not RUNNING, or that no job has this id.
db::Result<bool> unclaim_job(db::Connection& connection, const base::Clock& clock,
                             std::string_view job_id) {
  LUMETRA_TRY(std::int64_t moved,
              detail::move_rows(connection, job_rule("unclaim"), "updated_at = ?",
                                {base::timestamp_text(clock)}, BY_ID, {job_id}));
  return moved == 1;
}

db::Result<std::int64_t> requeue_running_jobs(db::Connection& connection,
                                              const base::Clock& clock) {
  // Only the RUNNING half of the rule: at start-up a FAILED job stays FAILED.
  static constexpr std::array<std::string_view, 1> RUNNING = {"RUNNING"};
  const MoveRule& requeue = job_rule("requeue");
  // A narrowed copy of the rule that keeps its name and target, so observers still see "requeue".
  // The rule holds only a span, so the array it points to must outlive it; RUNNING is static.
  const MoveRule running_only{requeue.name, requeue.subject, RUNNING, requeue.to};
  return detail::move_rows(connection, running_only, "started_at = NULL, updated_at = ?",
                           {base::timestamp_text(clock)}, "job_type = 'merge'", {});
}

// Changes the start and update times besides the status; the finish time and error columns of a
// FAILED job stay as they were.
db::Result<std::int64_t> requeue_session_jobs(db::Connection& connection, const base::Clock& clock,
                                              std::string_view session_id) {
  return detail::move_rows(connection, job_rule("requeue"), "started_at = NULL, updated_at = ?",
                           {base::timestamp_text(clock)}, "session_id = ? AND job_type = 'merge'",
                           {session_id});
}

}  // namespace lumetra::application::lifecycle
