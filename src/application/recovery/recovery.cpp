/*
 * Repairs what a broken-off run left in the session rows, the merge jobs and the merge output
 * files. At start-up the running jobs are requeued first; both entry points then share one
 * sequence: mark sessions interrupted, complete written merge outputs, requeue merges that can
 * still run. The last two steps work from the session's row and from which files exist on disk,
 * and they run under the processing lock. Each step returns a count for the report, or the first
 * error, which ends the sequence.
 */
#include "application/recovery/recovery.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>

#include "application/lifecycle/merge_moves.h"
#include "application/lifecycle/session_moves.h"
#include "application/merge/completion.h"
#include "base/expected.h"
#include "infrastructure/ffmpeg/final_video_path.h"
#include "platform/atomic_file.h"
#include "platform/storage_path.h"

namespace lumetra::application {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t U32_MAX = std::numeric_limits<std::uint32_t>::max();

// Adds a row count without wrapping round: 4294967290 plus 10 gives 4294967295, and a zero or
// negative count leaves the total as it was. The sum is made in 64 bits, where the largest total
// plus the largest count still fits.
std::uint32_t saturating_add(std::uint32_t total, std::int64_t changed) {
  if (changed <= 0) return total;
  auto sum = static_cast<std::uint64_t>(total) + static_cast<std::uint64_t>(changed);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, U32_MAX));
}

// The returned value converts to any std::expected whose error is RecoveryError, so steps with
// different results share it.
std::unexpected<RecoveryError> fail(std::string message) {
  return std::unexpected(RecoveryError{std::move(message)});
}

// Something (file, folder, link) is at `path`. A lookup that fails for another
// reason than a missing entry counts as present, so that recovery leaves such
// a path alone rather than replacing or requeueing over it.
bool entry_exists(const fs::path& path) {
  std::error_code ec;
  // The error code need not be read: a missing entry gives not_found, other failures give none.
  // The link itself is looked at, not its target, so a dangling link counts as present.
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

struct SessionSources {
  std::string id;
  std::optional<std::string> camera1_source_path;
  std::optional<std::string> camera2_source_path;
  std::optional<std::string> final_video_path;
};

db::Result<SessionSources> decode_session_sources(const db::Row& row) {
  SessionSources sources;
  LUMETRA_TRY(sources.id, row.text("id"));
  LUMETRA_TRY(sources.camera1_source_path, row.optional_text("camera1_source_path"));
  LUMETRA_TRY(sources.camera2_source_path, row.optional_text("camera2_source_path"));
  LUMETRA_TRY(sources.final_video_path, row.optional_text("final_video_path"));
  return sources;
}

struct ActiveSessionRef {
  std::string id;
  std::string workstation_code;
};

db::Result<ActiveSessionRef> decode_active_session(const db::Row& row) {
  ActiveSessionRef session;
  LUMETRA_TRY(session.id, row.text("id"));
  LUMETRA_TRY(session.workstation_code, row.text("workstation_code"));
  return session;
}

// Step 2: sessions caught in an active status become Interrupted.
std::expected<std::uint32_t, RecoveryError> mark_interrupted(const db::Pool& pool,
                                                             const base::Clock& clock,
                                                             const state::LiveSessions* live) {
  auto lease = pool.acquire();
  if (!lease) return fail(lease.error().message);
  db::Connection& connection = **lease;
  if (live == nullptr) {
    auto changed = lifecycle::interrupt_active(connection, clock, std::nullopt);
    if (!changed) return fail(changed.error().message);
    return saturating_add(0, *changed);
  }

  // While the program runs, one session at a time, each decided by the
  // recording flows' own locks and registry.
  auto active = connection.query_all(
      "SELECT id, workstation_code FROM packing_sessions "
      "WHERE status IN ('Starting', 'Recording', 'Stopping')",
      {}, decode_active_session);
  if (!active) return fail(active.error().message);
  std::uint32_t interrupted = 0;
  for (const ActiveSessionRef& session : *active) {
    // Starts at zero so that a session whose callback is not run adds nothing and is not taken for
    // an error.
    db::Result<std::int64_t> changed = 0;
    live->unless_live(session.id, session.workstation_code, [&] {
      changed = lifecycle::interrupt_active(connection, clock, session.id);
    });
    if (!changed) return fail(changed.error().message);
    interrupted = saturating_add(interrupted, *changed);
  }
  return interrupted;
}

// The fields are filled by position, so their order here must follow that of FinalVideoFields.
ffmpeg::FinalVideoFields final_video_fields(const records::MergeJob& job) {
  return {job.session_id, job.tracking_code, job.employee_code, job.workstation_code,
          job.started_at};
}

// Step 3: merges whose output was written but not moved into place.
std::expected<std::uint32_t, RecoveryError> complete_written_merges(
    const db::Pool& pool, const state::ProcessingService& processing,
    const state::AppSettings& settings) {
  // The job's own status is not filtered on, so a written output is found whether its job is
  // waiting, running or failed.
  auto jobs = pool.query_all(
      "SELECT j.id, j.session_id, j.attempts, s.tracking_code, s.employee_code, "
      "s.workstation_code, s.started_at, s.camera1_source_path, s.camera2_source_path "
      "FROM processing_jobs j JOIN packing_sessions s ON s.id = j.session_id "
      "WHERE j.job_type = 'merge' AND s.status = 'Processing'",
      {}, records::decode_merge_job);
  if (!jobs) return fail(jobs.error().message);

  std::uint32_t recovered = 0;
  for (const records::MergeJob& job : *jobs) {
    // The path is worked out again from the session's fields, so it finds the output only if the
    // merge built its path from the same values.
    fs::path final_path =
        ffmpeg::session_output_path(settings.storage.video_root, final_video_fields(job));
    // The suffix follows the whole name, so a.mp4 is looked for as a.mp4.processing. A job whose
    // final path is already taken is passed over, so nothing there is replaced.
    fs::path merge_output = final_path.string() + ".processing";
    if (entry_exists(final_path) || !entry_exists(merge_output)) continue;

    // Probed under its temporary name, so an output that cannot be read never reaches the final
    // path.
    auto info = processing.prober->probe_media(merge_output);
    if (!info) continue;  // an incomplete or unreadable output stays where it is

    if (auto moved = platform::replace_file(merge_output, final_path); !moved) {
      return fail(moved.error().message);
    }
    auto completed = complete_merged_session(pool, final_path, info->duration_ms, info->size_bytes,
                                             job, *processing.clock);
    // The output goes back to its temporary name because a file left at the final path would make
    // later runs pass over this job. This is best effort; the error returned is the one from
    // completion.
    if (!completed) {
      (void)platform::replace_file(final_path, merge_output);
      return fail(completed.error().message);
    }
    recovered = saturating_add(recovered, 1);
  }
  return recovered;
}

// Stricter than entry_exists: a null path, one that does not resolve inside the root, a link, a
// folder or a failed lookup all count as absent.
bool source_present(const fs::path& temp_root, const std::optional<std::string>& source) {
  if (!source) return false;
  auto resolved = platform::resolve_inside_root(temp_root, *source);
  if (!resolved) return false;
  std::error_code ec;
  return fs::symlink_status(*resolved, ec).type() == fs::file_type::regular;
}

// A failed lookup counts as present here, so a session whose video cannot be checked is not merged
// again.
bool final_video_missing(const std::optional<std::string>& final_video_path) {
  return !final_video_path || !entry_exists(*final_video_path);
}

// Step 4: merge jobs of Processing sessions that can still run go back to PENDING.
std::expected<std::uint32_t, RecoveryError> requeue_runnable_merges(
    const db::Pool& pool, const base::Clock& clock, const state::AppSettings& settings) {
  auto sessions = pool.query_all(
      "SELECT id, camera1_source_path, camera2_source_path, final_video_path "
      "FROM packing_sessions WHERE status = 'Processing'",
      {}, decode_session_sources);
  if (!sessions) return fail(sessions.error().message);

  std::uint32_t requeued = 0;
  const fs::path& temp_root = settings.storage.temp_root;
  for (const SessionSources& session : *sessions) {
    if (!final_video_missing(session.final_video_path)) continue;
    // One camera file is enough: with camera 1 gone and camera 2 present the jobs are requeued.
    // With both gone the session is left as it is.
    if (!source_present(temp_root, session.camera1_source_path) &&
        !source_present(temp_root, session.camera2_source_path)) {
      continue;
    }
    auto lease = pool.acquire();
    if (!lease) return fail(lease.error().message);
    auto changed = lifecycle::requeue_session_jobs(**lease, clock, session.id);
    if (!changed) return fail(changed.error().message);
    // Adds the number of jobs changed, not one per session.
    requeued = saturating_add(requeued, *changed);
  }
  return requeued;
}

}  // namespace

RecoveryResult recover_at_startup(const db::Pool& pool, const state::ProcessingService& processing,
                                  const state::AppSettings& settings) {
  {
    // The inner block gives the connection back before recover_sessions takes its own from the
    // same pool. The count of jobs requeued here does not enter the report.
    auto lease = pool.acquire();
    if (!lease) return fail(lease.error().message);
    auto requeued = lifecycle::requeue_running_jobs(**lease, *processing.clock);
    if (!requeued) return fail(requeued.error().message);
  }
  return recover_sessions(pool, processing, settings, nullptr);
}

RecoveryResult recover_sessions(const db::Pool& pool, const state::ProcessingService& processing,
                                const state::AppSettings& settings,
                                const state::LiveSessions* live) {
  records::RecoveryReport report;
  // Done before the processing lock is taken, so waiting for a recording flow does not hold up
  // merges.
  LUMETRA_TRY(report.interrupted_sessions, mark_interrupted(pool, *processing.clock, live));

  // No merge run may write or claim while jobs and their outputs are judged.
  std::lock_guard merges_held(*processing.processing_lock);
  // Completion comes before requeueing, which reads the sessions afresh and so judges them as
  // completion left them.
  LUMETRA_TRY(report.recovered_files, complete_written_merges(pool, processing, settings));
  LUMETRA_TRY(report.requeued_jobs, requeue_runnable_merges(pool, *processing.clock, settings));
  return report;
}

}  // namespace lumetra::application
