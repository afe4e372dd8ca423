#pragma once
// The moves of a merge job's status, with the session moves that go with
// them, each run on the caller's connection (inside its transaction where
// one is named). Times written are the given clock's.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "infrastructure/db/connection.h"
#include "infrastructure/db/error.h"
#include "records/db_rows.h"

namespace lumetra::application::lifecycle {

inline constexpr std::string_view COMPLETION_ROW_COUNT_ERROR =
    "session completion update did not affect one row";

// Inserts the session's merge job in PENDING with no attempts; the one place
// a job is created (queue merge and retry call it).
db::Result<void> insert_merge_job(db::Connection& connection, std::string_view move_name,
                                  std::string_view session_id, const std::string& now);

// claim: PENDING -> RUNNING with its start time. False when another run took
// the job first.
db::Result<bool> claim_job(db::Connection& connection, const base::Clock& clock,
                           std::string_view job_id);

// complete: the session Processing -> Completed with its final video's path,
// duration and size, then the job -> SUCCEEDED (PENDING, RUNNING or FAILED;
// its row count is not looked at). A session no longer in Processing fails
// with a RowCount error (COMPLETION_ROW_COUNT_ERROR). Run it in a transaction.
db::Result<void> complete_session(db::Connection& connection, const base::Clock& clock,
                                  const records::MergeJob& job,
                                  const std::filesystem::path& final_path, std::int64_t duration_ms,
                                  std::int64_t file_size_bytes);

// fail attempt / fail merge: the failed attempt is counted and its code
// stored on the job with "merge or final ffprobe failed". Below the limit
// the job goes RUNNING -> PENDING; at the limit it goes RUNNING -> FAILED with
// its finish time and the session Processing -> ProcessingFailed with the
// same code and message (a session that left Processing meanwhile keeps its
// status). Run it in a transaction.
db::Result<void> record_failed_attempt(db::Connection& connection, const base::Clock& clock,
                                       const records::MergeJob& job, std::string_view code,
                                       std::int64_t attempt_limit);

// unclaim: a job whose completion failed after its video was moved into
// place goes RUNNING -> PENDING, its attempts and start time kept.
db::Result<bool> unclaim_job(db::Connection& connection, const base::Clock& clock,
                             std::string_view job_id);

// requeue: merge jobs that a run left RUNNING go back to PENDING with their
// start time cleared and their attempts kept (every such job at start-up).
db::Result<std::int64_t> requeue_running_jobs(db::Connection& connection, const base::Clock& clock);

// requeue: a session's RUNNING or FAILED merge jobs go back to PENDING, as
// above. Returns the rows moved.
db::Result<std::int64_t> requeue_session_jobs(db::Connection& connection, const base::Clock& clock,
                                              std::string_view session_id);

}  // namespace lumetra::application::lifecycle
