#include "application/recording/stop.h"

#include <optional>

#include "application/lifecycle/session_moves.h"
#include "application/lifecycle/session_store.h"
#include "application/recording/plan.h"
#include "application/recording/start.h"
#include "base/expected.h"
#include "infrastructure/db/transaction.h"

namespace lumetra::application {
namespace {

using records::RecordingError;
using records::RecordingFailure;

std::unexpected<RecordingFailure> storage_failure(std::string cause) {
  return std::unexpected(RecordingFailure(RecordingError::Storage, std::move(cause)));
}

struct StopFailure {
  std::string_view error_code;
  std::string_view error_message;
  RecordingError reply;
};

constexpr StopFailure NO_RECORDERS{"FFMPEG_STOP_TIMEOUT", "recording process handle is missing",
                                   RecordingError::StopTimeout};
constexpr StopFailure NOT_STOPPED_CLEANLY{
    "FFMPEG_STOP_TIMEOUT", "camera process did not stop cleanly", RecordingError::StopTimeout};
constexpr StopFailure SOURCE_INVALID{"FFPROBE_FAILED", "source validation failed",
                                     RecordingError::FfprobeFailed};
// The recorders are gone by the time the queue fails, and a session left
// Stopping would block every start and stop of its workstation until a restart.
constexpr StopFailure QUEUE_FAILED{"FFMPEG_STOP_TIMEOUT", "merge could not be queued",
                                   RecordingError::Storage};

// Ends a stop that failed after the move to Stopping: the session becomes
// Interrupted with the failure's reason (best effort; should the database not
// write, recovery marks it later) and the failure's reply is returned.
std::unexpected<RecordingFailure> interrupt_stop(const state::RecordingService& recording,
                                                 std::string_view session_id,
                                                 const StopFailure& failure,
                                                 std::string cause = {}) {
  if (auto lease = recording.pool.acquire()) {
    (void)lifecycle::interrupt_stop(**lease, *recording.clock, session_id, failure.error_code,
                                    failure.error_message);
  }
  return std::unexpected(RecordingFailure(failure.reply, std::move(cause)));
}

// Queues the merge job (unless the session has one) and moves the session to
// Processing, in one transaction.
std::expected<void, std::string> queue_merge(const state::RecordingService& recording,
                                             std::string_view session_id) {
  auto transaction = db::Transaction::begin(recording.pool);
  if (!transaction) return base::fail(transaction.error().message);
  auto queued = lifecycle::queue_merge(transaction->connection(), *recording.clock, session_id);
  if (!queued) return base::fail(queued.error().message);
  if (!*queued) return base::fail(std::string("the session was no longer Stopping"));
  if (auto committed = transaction->commit(); !committed) {
    return base::fail(committed.error().message);
  }
  return {};
}

// Recording -> Stopping, or why the session did not move.
std::expected<void, std::string> mark_stopping(const state::RecordingService& recording,
                                               std::string_view session_id) {
  auto lease = recording.pool.acquire();
  if (!lease) return base::fail(lease.error().message);
  auto moved = lifecycle::mark_stopping(**lease, *recording.clock, session_id);
  if (!moved) return base::fail(moved.error().message);
  if (!*moved) return base::fail(std::string("the session was no longer Recording"));
  return {};
}

// Stops the session's recorders one after another: each is asked and waited
// for, and a failure does not skip the rest. How they ended is kept until the
// stop is recorded. Nothing when no recorder is registered.
std::optional<state::StoppedRecorders> stop_recorders(state::ActiveRecordings& registry,
                                                      const std::string& session_id) {
  std::optional<std::vector<state::ActiveRecorder>> recorders = registry.take(session_id);
  if (!recorders) return std::nullopt;
  state::StoppedRecorders stopped{.all_stopped = true, .saw_camera1 = false};
  for (state::ActiveRecorder& recorder : *recorders) {
    if (recorder.camera_name == "cam1") stopped.saw_camera1 = true;
    if (!recorder.handle || !recorder.handle->stop()) stopped.all_stopped = false;
  }
  registry.keep_stopped(session_id, stopped);
  return stopped;
}

// After a refused move to Stopping: whether the row still says Recording (or
// cannot even be read), so that the refusal was the database failing to write
// rather than a session that had left Recording.
bool still_recording(const db::Pool& pool, const std::string& session_id) {
  auto row = load_session(pool, session_id);
  return !row || (*row && parse_session_status((*row)->status) == SessionStatus::Recording);
}

// Steps under the workstation lock, from the reload to the final view.
std::expected<records::ActiveSession, RecordingFailure> stop_locked(const state::AppState& state,
                                                                    const std::string& session_id) {
  const state::RecordingService& recording = state.recording;
  const db::Pool& pool = recording.pool;
  state::ActiveRecordings& registry = *recording.active_recordings;
  auto reloaded = load_session(pool, session_id);
  if (!reloaded) return std::unexpected(reloaded.error());
  if (!*reloaded) return std::unexpected(RecordingError::NotRecording);
  const records::SessionRow row = **reloaded;

  // A stop whose recorders stopped but whose database writes failed left the
  // row Recording or Stopping; a repeated stop carries on from there.
  std::optional<state::StoppedRecorders> stopped = registry.stopped(session_id);
  const std::optional<SessionStatus> status = parse_session_status(row.status);
  if (status == SessionStatus::Recording) {
    if (auto moved = mark_stopping(recording, session_id); !moved) {
      if (!still_recording(pool, session_id)) return std::unexpected(RecordingError::NotRecording);
      // The database cannot write (a full disk, say). The recorders still
      // stop, as asked, and keep their files; the row stays Recording until
      // the stop is repeated or recovery marks it Interrupted.
      if (!stopped) (void)stop_recorders(registry, session_id);
      return storage_failure(std::move(moved).error());
    }
  } else if (status != SessionStatus::Stopping || !stopped) {
    return std::unexpected(RecordingError::NotRecording);
  }

  if (!stopped) stopped = stop_recorders(registry, session_id);
  if (!stopped) return interrupt_stop(recording, session_id, NO_RECORDERS);
  if (!stopped->all_stopped || !stopped->saw_camera1) {
    return interrupt_stop(recording, session_id, NOT_STOPPED_CLEANLY);
  }

  if (!row.camera1_source_path ||
      !validate_recorded_source(recording, session_id, *row.camera1_source_path) ||
      (row.camera2_source_path &&
       !validate_recorded_source(recording, session_id, *row.camera2_source_path))) {
    return interrupt_stop(recording, session_id, SOURCE_INVALID);
  }

  if (auto queued = queue_merge(recording, session_id); !queued) {
    return interrupt_stop(recording, session_id, QUEUE_FAILED, std::move(queued).error());
  }
  registry.forget_stopped(session_id);
  auto final_row = load_session(pool, session_id);
  if (!final_row) return std::unexpected(final_row.error());
  if (!*final_row) return storage_failure("the session row is gone");
  return records::build_active_session_view(**final_row);
}

}  // namespace

std::expected<records::ActiveSession, RecordingFailure> stop_recording_session(
    const state::AppState& state, const records::StopRecordingRequest& request) {
  const std::string& session_id = request.session_id;
  auto first = load_session(state.recording.pool, session_id);
  if (!first) return std::unexpected(first.error());
  if (!*first) return std::unexpected(RecordingError::NotRecording);
  std::shared_ptr<state::FifoMutex> lock =
      state.recording.workstation_locks->lock_for((*first)->workstation_code);
  std::lock_guard held(*lock);
  return stop_locked(state, session_id);
}

}  // namespace lumetra::application
