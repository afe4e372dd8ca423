/*
 * Starts a recording session so that a repeated request gets the session it already made. A
 * request is checked against the settings, then takes its workstation's lock, and the session row
 * is committed before any folder or FFmpeg process exists. The cameras start next, their handles
 * go into the shared table of active recordings, and only then does the row move from Starting to
 * Recording. A failure after the commit stops the recorders that run and tries to mark the row
 * StartFailed. Camera 1 is required, while camera 2 may fail without ending the session.
 */
#include "application/recording/start.h"

#include <future>
#include <limits>
#include <optional>
#include <system_error>

#include "application/lifecycle/session_moves.h"
#include "application/lifecycle/session_store.h"
#include "application/recording/plan.h"
#include "base/core_utils.h"
#include "base/expected.h"
#include "base/text.h"
#include "base/uuid.h"
#include "infrastructure/db/transaction.h"
#include "state/settings_validation.h"

namespace lumetra::application {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t MAX_REQUEST_ID_BYTES = 128;
constexpr std::uint64_t GIB = 1ULL << 30;

std::unexpected<RecordingFailure> refuse(RecordingFailure failure) {
  return std::unexpected(std::move(failure));
}

// A Storage failure that keeps what went wrong underneath for the log.
std::unexpected<RecordingFailure> storage_failure(std::string cause) {
  return refuse(RecordingFailure(RecordingError::Storage, std::move(cause)));
}

// Saturates instead of wrapping: 5 gives 5368709120 bytes, while 17179869184 (2^34) or more would
// overflow 64 bits and gives the largest value, so an absurd setting refuses starts rather than
// letting them through.
std::uint64_t required_free_bytes(std::uint64_t min_free_space_gb) {
  if (min_free_space_gb > std::numeric_limits<std::uint64_t>::max() / GIB) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return min_free_space_gb * GIB;
}

ffmpeg::CameraKind camera_kind(const state::CameraSource& source) {
  return std::holds_alternative<state::CameraSource::Rtsp>(source.value) ? ffmpeg::CameraKind::rtsp
                                                                         : ffmpeg::CameraKind::usb;
}

// Used where a row is expected to exist, so an empty result becomes a storage failure here, unlike
// in the lookups that treat it as a normal answer.
std::expected<records::ActiveSession, RecordingFailure> view_of(const SessionResult& found) {
  if (!found) return refuse(found.error());
  if (!*found) return storage_failure("the session row is gone");
  return records::build_active_session_view(**found);
}

// The session already made for this request id, read through the pool.
std::expected<records::ActiveSession, RecordingFailure> existing_session(
    const state::RecordingService& recording, const std::string& request_id) {
  return view_of(find_session_by_request_id(recording.pool, request_id));
}

// Steps inside BEGIN IMMEDIATE. Returns the view of an existing session for
// the request id (nothing when the new row was committed).
std::expected<std::optional<records::ActiveSession>, RecordingFailure> insert_starting_session(
    const state::RecordingService& recording, const lifecycle::NewSession& s) {
  // IMMEDIATE takes SQLite's write lock up front, so no other connection can write between the
  // checks below and the insert.
  auto transaction = db::Transaction::begin_immediate(recording.pool);
  if (!transaction) return storage_failure(transaction.error().message);
  db::Connection& connection = transaction->connection();

  // The caller has already looked for this id, but its lock covers one workstation only. The same
  // id sent for another workstation can have been committed since, so it is looked up again under
  // the write lock.
  auto raced =
      connection.query_optional(SESSION_BY_REQUEST_ID_SQL, {s.request_id}, decode_session_row);
  if (!raced) return storage_failure(raced.error().message);
  if (*raced) {
    (void)transaction->rollback();
    LUMETRA_TRY(auto view, existing_session(recording, s.request_id));
    return view;
  }

  auto active =
      connection.query_optional("SELECT is_active FROM employees WHERE employee_code = ?",
                                {s.employee_code}, [](const db::Row& row) { return row.int64(0); });
  if (!active) return storage_failure(active.error().message);
  // An unknown employee and an inactive one get the same answer. Nothing has been written at this
  // point, so leaving without a commit loses nothing.
  if (!*active || **active != 1) return refuse(RecordingError::Unauthorized);

  auto count = connection.query_int64(active_session_count_sql(), {s.workstation_code});
  if (!count) return storage_failure(count.error().message);
  // The count is for this workstation, and a single active session is enough to refuse.
  if (*count >= 1) return refuse(RecordingError::DuplicateActiveSession);

  auto inserted = lifecycle::insert_starting_session(connection, s);
  if (!inserted) {
    // The unique request id or the one-active-session index: who won?
    auto winner = find_session_by_request_id(recording.pool, s.request_id);
    if (!winner) return refuse(winner.error());
    if (!*winner) return refuse(RecordingError::DuplicateActiveSession);
    (void)transaction->rollback();
    LUMETRA_TRY(auto view, existing_session(recording, s.request_id));
    return view;
  }
  if (auto committed = transaction->commit(); !committed) {
    return storage_failure(committed.error().message);
  }
  // Empty means the new row is committed and the caller must go on to start the cameras; a view
  // means there is nothing left to start.
  return std::optional<records::ActiveSession>();
}

// Best effort: a start that failed ends its session StartFailed when the
// database lets it; otherwise recovery marks the session Interrupted later.
void mark_start_failed(const state::RecordingService& recording, const std::string& session_id) {
  auto lease = recording.pool.acquire();
  if (lease) (void)lifecycle::mark_start_failed(**lease, *recording.clock, session_id);
}

// Starting -> Recording, or why the session did not move.
std::expected<void, std::string> mark_recording(const state::RecordingService& recording,
                                                const std::string& session_id) {
  auto lease = recording.pool.acquire();
  if (!lease) return base::fail(lease.error().message);
  auto moved = lifecycle::mark_recording(**lease, *recording.clock, session_id);
  if (!moved) return base::fail(moved.error().message);
  // The query itself worked but no row moved, which the caller must treat as a failed start just
  // like a database error.
  if (!*moved) return base::fail(std::string("the session was no longer Starting"));
  return {};
}

// Can run on two threads at once, one for each camera, so the capture backend and the launcher
// must cope with concurrent calls. Without a launcher it fails before the backend is asked for the
// device.
std::expected<ffmpeg::RecorderHandlePtr, std::string> start_camera(
    const state::RecordingService& recording, const CameraOutput& output) {
  if (!recording.launcher) return base::fail(std::string("ffmpeg is missing"));
  LUMETRA_TRY(std::vector<std::string> args,
              build_recording_args(output.camera, output.file, recording.available_encoders,
                                   *recording.capture));
  return recording.launcher->start(output.name, camera_kind(output.camera.source), std::move(args));
}

}  // namespace

// Stops the recorders one after another. Each result is dropped so that one failed stop does not
// keep the next recorder running, and empty handles are skipped.
void stop_recorders(std::vector<state::ActiveRecorder>& recorders) {
  for (state::ActiveRecorder& recorder : recorders) {
    if (recorder.handle) (void)recorder.handle->stop();
  }
}

std::expected<records::ActiveSession, RecordingFailure> start_recording_session(
    const state::RecordingService& recording, const records::StartRecordingRequest& request,
    std::string_view employee_code) {
  // The trimmed id is both looked up and stored, so a repeat with other surrounding blanks finds
  // the same session. The limit applies after trimming: 128 bytes pass, 129 do not.
  const std::string request_id(base::trim_white_space(request.request_id));
  if (request_id.empty() || request_id.size() > MAX_REQUEST_ID_BYTES) {
    return refuse(RecordingError::InvalidRequest);
  }
  auto tracking_code = normalize_recording_tracking_code(request.tracking_code);
  if (!tracking_code) return refuse(RecordingError::InvalidTrackingCode);
  const std::string workstation_code = normalize_code(request.workstation_code);
  const state::AppSettings& settings = recording.settings;
  // Comes before the lookup, so an installation with no workstation set up is told that instead of
  // getting a mismatch.
  if (workstations_unconfigured(settings.workstations)) {
    return refuse(RecordingError::WorkstationNotConfigured);
  }
  std::optional<state::Workstation> plan = state::find_workstation(settings, workstation_code);
  if (!plan) return refuse(RecordingError::WorkstationMismatch);
  // This also guarantees that the first entry of outputs further down is camera 1, which the
  // stored path and the start of the cameras rely on.
  if (!plan->camera1.enabled) return refuse(RecordingError::CameraNotConfigured);
  if (!state::check_distinct_camera_sources(settings)) {
    return refuse(RecordingError::DuplicateCameraDevice);
  }

  // The shared pointer is declared before the guard and so destroyed after it, which keeps the
  // mutex alive until it is unlocked.
  std::shared_ptr<state::FifoMutex> workstation_lock =
      recording.workstation_locks->lock_for(workstation_code);
  // Held until the function returns, cameras included. A second start for this workstation waits
  // here and then finds the finished outcome of the first, not one halfway through.
  std::lock_guard held(*workstation_lock);

  auto known = find_session_by_request_id(recording.pool, request_id);
  if (!known) return refuse(known.error());
  // Answered before the disk check, so a repeated request still gets its session when space has
  // run low in the meantime.
  if (*known) return records::build_active_session_view(**known);

  auto free = recording.free_space->free_bytes(settings.storage.temp_root);
  if (!free) return storage_failure(free.error());
  if (*free < required_free_bytes(settings.storage.min_free_space_gb)) {
    return refuse(RecordingError::LowDiskSpace);
  }

  const base::Clock& clock = *recording.clock;
  lifecycle::NewSession session{.id = base::new_uuid_v4(),
                                .request_id = request_id,
                                .tracking_code = *tracking_code,
                                .order_code = request.order_code,
                                .employee_code = std::string(employee_code),
                                .workstation_code = workstation_code,
                                .started_at = base::timestamp_text(clock),
                                .camera1_file = {},
                                .camera2_file = std::nullopt};
  const fs::path folder = settings.storage.temp_root / session.id;
  const std::vector<CameraOutput> outputs = camera_outputs(*plan, folder);
  // The row holds the file paths before the files exist; the launched commands write to these same
  // paths.
  session.camera1_file = outputs.front().file;
  if (outputs.size() > 1) session.camera2_file = outputs[1].file;

  LUMETRA_TRY(std::optional<records::ActiveSession> earlier,
              insert_starting_session(recording, session));
  // Another start owns this request id. The fresh id and folder path are dropped, and nothing was
  // created on disk for them.
  if (earlier) return *earlier;

  std::error_code ec;
  // Its return value is false for a folder that already exists, so only ec tells whether it
  // failed.
  fs::create_directories(folder, ec);
  if (ec) {
    mark_start_failed(recording, session.id);
    return storage_failure("session folder not made: " + ec.message());
  }

  // Both cameras start side by side: each start waits 200 ms for an early
  // exit, and a packer waits for the reply.
  std::optional<std::future<std::expected<ffmpeg::RecorderHandlePtr, std::string>>> camera2;
  if (outputs.size() > 1) {
    // The task borrows outputs and recording by reference. That holds because get() below waits
    // for it, and the future of std::async also waits in its destructor if the function leaves
    // early.
    camera2 = std::async(std::launch::async,
                         [&recording, &outputs] { return start_camera(recording, outputs[1]); });
  }
  auto camera1 = start_camera(recording, outputs.front());
  std::vector<state::ActiveRecorder> started;
  // Moving the handle out leaves camera1 holding a value, so the later tests still tell whether it
  // started.
  if (camera1) started.push_back({"cam1", std::move(*camera1)});
  if (camera2) {
    auto handle = camera2->get();
    // If only camera 2 failed, the session carries on with one camera: its path is cleared and the
    // error noted in the row, and a failure of that update is ignored. If camera 1 failed too, the
    // branch below ends the session.
    if (handle) {
      started.push_back({"cam2", std::move(*handle)});
    } else if (camera1) {
      (void)recording.pool.execute(
          "UPDATE packing_sessions SET camera2_source_path = NULL, error_code = "
          "'CAMERA2_START_FAILED', error_message = 'optional camera 2 failed to start', "
          "updated_at = ? WHERE id = ?",
          {base::timestamp_text(clock), session.id});
    }
  }
  if (!camera1) {
    // Camera 2 may be running already and has to be stopped, since its handle never reaches the
    // active recordings.
    stop_recorders(started);
    mark_start_failed(recording, session.id);
    return refuse(RecordingError::FfmpegStartFailed);
  }

  // Registered before the status changes, so this start never sets a row to Recording without
  // having handed over its recorders first.
  recording.active_recordings->insert(session.id, std::move(started));
  if (auto moved = mark_recording(recording, session.id); !moved) {
    std::optional<std::vector<state::ActiveRecorder>> entry =
        recording.active_recordings->take(session.id);
    // Taking the entry moves the handles out of the shared table. If it is already gone, its
    // handles are no longer ours to stop.
    if (entry) stop_recorders(*entry);
    mark_start_failed(recording, session.id);
    return storage_failure(std::move(moved).error());
  }
  // The row is read again so that the reply carries the new status and, where it applies, the
  // error noted for camera 2.
  return view_of(load_session(recording.pool, session.id));
}

}  // namespace lumetra::application
