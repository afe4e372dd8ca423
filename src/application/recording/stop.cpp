#include "application/recording/stop.h"

#include <optional>

#include "application/lifecycle/session_store.h"
#include "application/recording/plan.h"
#include "application/recording/start.h"
#include "base/core_utils.h"
#include "base/expected.h"
#include "base/uuid.h"
#include "infrastructure/db/transaction.h"

namespace lumetra::application {
namespace {

using records::RecordingError;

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

std::unexpected<RecordingError> ended(const db::Pool& pool, std::string_view session_id,
                                      const StopFailure& failure) {
  fail_session(pool, session_id, SessionStatus::Interrupted, failure.error_code,
               failure.error_message);
  return std::unexpected(failure.reply);
}

// Queues the merge job (unless the session has one) and moves the session to
// Processing, in one transaction.
std::expected<void, RecordingError> queue_merge(const db::Pool& pool, std::string_view session_id) {
  auto transaction = db::Transaction::begin(pool);
  if (!transaction) return std::unexpected(RecordingError::Storage);
  db::Connection& connection = transaction->connection();
  auto existing = connection.query_optional(
      "SELECT id FROM processing_jobs WHERE session_id = ? AND job_type = 'merge'", {session_id},
      [](const db::Row& row) { return row.text(0); });
  if (!existing) return std::unexpected(RecordingError::Storage);
  const std::string now = base::current_timestamp();
  if (!*existing) {
    auto inserted = connection.execute(
        "INSERT INTO processing_jobs (id, session_id, job_type, status, attempts, created_at, "
        "updated_at) VALUES (?, ?, 'merge', 'PENDING', 0, ?, ?)",
        {base::new_uuid_v4(), session_id, now, now});
    if (!inserted) return std::unexpected(RecordingError::Storage);
  }
  auto moved = connection.execute(
      "UPDATE packing_sessions SET status = 'Processing', ended_at = ?, updated_at = ? "
      "WHERE id = ? AND status = 'Stopping'",
      {now, now, session_id});
  if (!moved || *moved != 1) return std::unexpected(RecordingError::Storage);
  if (!transaction->commit()) return std::unexpected(RecordingError::Storage);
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
  return !row || (*row && (*row)->status == "Recording");
}

// Steps under the workstation lock, from the reload to the final view.
std::expected<records::ActiveSession, RecordingError> stop_locked(const state::AppState& state,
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
  if (row.status == "Recording") {
    if (!transition_session_status(pool, session_id, SessionStatus::Recording,
                                   SessionStatus::Stopping)) {
      if (!still_recording(pool, session_id)) return std::unexpected(RecordingError::NotRecording);
      // The database cannot write (a full disk, say). The recorders still
      // stop, as asked, and keep their files; the row stays Recording until
      // the stop is repeated or recovery marks it Interrupted.
      if (!stopped) (void)stop_recorders(registry, session_id);
      return std::unexpected(RecordingError::Storage);
    }
  } else if (row.status != "Stopping" || !stopped) {
    return std::unexpected(RecordingError::NotRecording);
  }

  if (!stopped) stopped = stop_recorders(registry, session_id);
  if (!stopped) return ended(pool, session_id, NO_RECORDERS);
  if (!stopped->all_stopped || !stopped->saw_camera1) {
    return ended(pool, session_id, NOT_STOPPED_CLEANLY);
  }

  if (!row.camera1_source_path ||
      !validate_recorded_source(recording, session_id, *row.camera1_source_path) ||
      (row.camera2_source_path &&
       !validate_recorded_source(recording, session_id, *row.camera2_source_path))) {
    return ended(pool, session_id, SOURCE_INVALID);
  }

  if (auto queued = queue_merge(pool, session_id); !queued) {
    return ended(pool, session_id, QUEUE_FAILED);
  }
  registry.forget_stopped(session_id);
  auto final_row = load_session(pool, session_id);
  if (!final_row) return std::unexpected(final_row.error());
  if (!*final_row) return std::unexpected(RecordingError::Storage);
  return records::build_active_session_view(**final_row);
}

}  // namespace

std::expected<records::ActiveSession, RecordingError> stop_recording_session(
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
