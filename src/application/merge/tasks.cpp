/*
 * Puts merge runs on background threads and, after a stop, reports how the session ended. The
 * three starters hand a closure to spawn_detached, which ties a future to the end of that closure.
 * The post-stop closure runs the merge first and only then queries the session, since the status
 * it reports is the one the run left in the database.
 */
#include "application/merge/tasks.h"

#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "application/lifecycle/status.h"
#include "application/merge/worker.h"
#include "base/expected.h"

namespace lumetra::application {
namespace {

// Runs `work` on a thread of its own. The promise is kept by the thread, so
// the future turns ready however the work ends.
MergeTaskDone spawn_detached(std::function<void()> work) {
  // Shared between the thread and this function: when the thread cannot start, its closure is
  // gone, and the promise must still be there for the catch below.
  auto done = std::make_shared<std::promise<void>>();
  MergeTaskDone future = done->get_future();
  try {
    std::thread([done, work = std::move(work)] {
      // An exception leaving a thread's function would terminate the program, and the promise
      // would not be kept either.
      try {
        work();
      } catch (...) {
        // A task ends by itself whatever happens; its jobs wait for the next run.
      }
      done->set_value();
    }).detach();
  } catch (const std::system_error&) {
    // Reached only when the thread never started, so the promise is not set twice.
    done->set_value();
  }
  return future;
}

struct SessionOutcome {
  std::string id;
  std::string status;
};

// Reads just two of the selected columns, by name; a failed read is passed on as the error of the
// query.
db::Result<SessionOutcome> decode_session_status(const db::Row& row) {
  SessionOutcome session;
  LUMETRA_TRY(session.id, row.text("id"));
  LUMETRA_TRY(session.status, row.text("status"));
  return session;
}

// A status that cannot be parsed compares unequal to both known results and so gets the pending
// message, like one that is still in progress.
std::string_view post_stop_message(std::string_view status) {
  const std::optional<SessionStatus> known = parse_session_status(status);
  if (known == SessionStatus::Completed) return MERGE_COMPLETED_MESSAGE;
  if (known == SessionStatus::ProcessingFailed) return MERGE_FAILED_MESSAGE;
  return MERGE_PENDING_MESSAGE;
}

}  // namespace

MergeTaskDone startup_merge_task(state::ProcessingService processing) {
  return spawn_detached([processing = std::move(processing)] { (void)run_merge_jobs(processing); });
}

MergeTaskDone retry_merge_task(state::ProcessingService processing) {
  return spawn_detached([processing = std::move(processing)] { (void)run_merge_jobs(processing); });
}

MergeTaskDone post_stop_task(base::EventHandle events, state::ProcessingService processing,
                             std::string session_id, db::Pool pool) {
  // std::function needs a copyable closure, so whatever is captured here must be copyable, even
  // though it is moved in.
  return spawn_detached([events = std::move(events), processing = std::move(processing),
                         session_id = std::move(session_id), pool = std::move(pool)]() mutable {
    (void)run_merge_jobs(processing);
    auto session = pool.query_optional(
        "SELECT id, tracking_code, status, started_at, workstation_code, camera1_source_path, "
        "camera2_source_path, final_video_path, error_code, error_message, order_code "
        "FROM packing_sessions WHERE id = ?",
        {session_id}, decode_session_status);
    // The first test is for a failed query, the second for a session that no longer exists. The
    // run's own result is not consulted: if another run had already merged this session, the
    // status read here still says so.
    if (!session || !*session) return;
    base::emit_recording_status(events, (*session)->id, (*session)->status,
                                post_stop_message((*session)->status));
  });
}

}  // namespace lumetra::application
