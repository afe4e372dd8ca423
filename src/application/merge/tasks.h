#pragma once
// The three starters of merge runs: at the end of start-up, after every
// successful stop, and after every successful retry_processing.
//
// How they run: each call starts one detached std::thread that owns its copy
// of the ProcessingService (own settings copy; pool, merger, prober and the
// processing lock shared) and returns at once; it never runs the merge on the
// caller's thread (the GTK main thread or a command task). The processing lock
// inside the shared service puts runs one after the other. Nobody waits for
// or cancels a task; the returned future becomes ready when the task has
// ended and exists for tests only: product callers drop it (dropping it never
// blocks). When no thread can be started, nothing runs: the jobs stay PENDING
// for the next run.
//
// A merge keeps its FFmpeg child only as long as the task's thread waits for
// it; when the program dies, the child goes with it (platform/process.h).

#include <future>
#include <string>

#include "base/event_sink.h"
#include "infrastructure/db/pool.h"
#include "state/services.h"

namespace lumetra::application {

// "Video đã ghép xong và lưu vào Tra cứu.": the post-stop event of a session
// that ended Completed.
inline constexpr std::string_view MERGE_COMPLETED_MESSAGE =
    "Video đã ghép xong và lưu vào Tra cứu.";
// ... that ended ProcessingFailed (two failed attempts; a retry is possible).
inline constexpr std::string_view MERGE_FAILED_MESSAGE =
    "Ghép video thất bại. Có thể xử lý lại trong Tra cứu.";
// ... whose merge did not finish in this run (it waits for the next run).
inline constexpr std::string_view MERGE_PENDING_MESSAGE =
    "Video chưa ghép xong, sẽ được ghép lại ở lần xử lý sau.";

using MergeTaskDone = std::future<void>;

// One merge run; its result, an error included, is dropped without a log line or event.
MergeTaskDone startup_merge_task(state::ProcessingService processing);
MergeTaskDone retry_merge_task(state::ProcessingService processing);

// One merge run (every claimable job, this session's among them), then the
// session is read again and `recording://status` sent with its status and the
// message for it; nothing is sent when it cannot be read. The task may outlive
// whatever it reports to: the event goes through `events`, and is dropped once
// the owner has closed that handle.
MergeTaskDone post_stop_task(base::EventHandle events, state::ProcessingService processing,
                             std::string session_id, db::Pool pool);

}  // namespace lumetra::application
