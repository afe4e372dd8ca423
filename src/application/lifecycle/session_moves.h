#pragma once
// The moves of a packing session's status (and of its video's storage
// status), each run on the caller's connection, inside the caller's
// transaction when it has one. Times written are the given clock's. A move
// whose row is not in a status it leaves from changes nothing: the single-row
// moves then answer false, the others count no row.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "infrastructure/db/connection.h"
#include "infrastructure/db/error.h"

namespace lumetra::application::lifecycle {

struct NewSession {
  std::string id;
  std::string request_id;
  std::string tracking_code;
  std::optional<std::string> order_code;
  std::string employee_code;
  std::string workstation_code;
  std::string started_at;  // also its created and updated time
  std::filesystem::path camera1_file;
  std::optional<std::filesystem::path> camera2_file;
};

// start: inserts the row in Starting. Fails as the insert does (a request id
// or an active session of the workstation already there).
db::Result<void> insert_starting_session(db::Connection& connection, const NewSession& session);

// to Recording: Starting -> Recording.
db::Result<bool> mark_recording(db::Connection& connection, const base::Clock& clock,
                                std::string_view session_id);

// start failed: Starting -> StartFailed with FFMPEG_START_FAILED.
db::Result<bool> mark_start_failed(db::Connection& connection, const base::Clock& clock,
                                   std::string_view session_id);

// to Stopping: Recording -> Stopping.
db::Result<bool> mark_stopping(db::Connection& connection, const base::Clock& clock,
                               std::string_view session_id);

// queue merge: the session goes Stopping -> Processing with its end time and
// a PENDING merge job is inserted unless it has a merge job already. Run it in
// a transaction, so that the two are done together or not at all. False, with
// nothing changed, for a session that is not Stopping.
db::Result<bool> queue_merge(db::Connection& connection, const base::Clock& clock,
                             std::string_view session_id);

// interrupt stop: a stop that failed after the move to Stopping ends the
// session Interrupted with the failure's code and message; its end time is
// left as it was.
db::Result<bool> interrupt_stop(db::Connection& connection, const base::Clock& clock,
                                std::string_view session_id, std::string_view error_code,
                                std::string_view error_message);

// interrupt: a session in Starting, Recording or Stopping that no recorder of
// this program holds any longer ends Interrupted, with its end time and
// "recording was interrupted before application restart". One session, or
// every active session when `session_id` is empty. Returns the rows moved.
db::Result<std::int64_t> interrupt_active(db::Connection& connection, const base::Clock& clock,
                                          std::optional<std::string_view> session_id);

// retry: a ProcessingFailed or Interrupted session goes back to Processing
// with its error cleared, every merge job of it back to PENDING with no
// attempts and no times or error (one is inserted when it has none). False,
// with nothing changed, for a session in another status. Run it in a
// transaction.
db::Result<bool> retry_session(db::Connection& connection, const base::Clock& clock,
                               std::string_view session_id);

// mark missing: the storage status of a session whose video is gone, Local ->
// Missing. Returns the rows moved.
db::Result<std::int64_t> mark_video_missing(db::Connection& connection, const base::Clock& clock,
                                            std::string_view session_id);

// mark deleted: Local -> Deleted, before the video is removed (in the
// caller's transaction, rolled back when the removal fails).
db::Result<bool> mark_video_deleted(db::Connection& connection, const base::Clock& clock,
                                    std::string_view session_id);

}  // namespace lumetra::application::lifecycle
