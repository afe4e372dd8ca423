#include "application/merge/worker.h"

#include <mutex>
#include <system_error>
#include <utility>

#include "application/lifecycle/merge_moves.h"
#include "application/merge/completion.h"
#include "application/merge/filters.h"
#include "base/directories.h"
#include "base/expected.h"
#include "infrastructure/db/transaction.h"
#include "infrastructure/ffmpeg/final_video_path.h"
#include "infrastructure/ffmpeg/merge_command.h"
#include "infrastructure/ffmpeg/part_join.h"
#include "platform/atomic_file.h"
#include "platform/storage_path.h"

namespace lumetra::application {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view FFPROBE_FAILED = "FFPROBE_FAILED";
constexpr std::string_view MERGE_FAILED = "MERGE_FAILED";

std::unexpected<MergeRunError> fail_run(std::string message) {
  return std::unexpected(MergeRunError{std::move(message)});
}

// Why one job did not succeed: a code that is stored on the job (the run goes
// on), or a fatal error that ends the run.
struct JobFailure {
  std::string_view code;
  std::optional<std::string> fatal;
};

std::unexpected<JobFailure> job_failed(std::string_view code) {
  return std::unexpected(JobFailure{code, std::nullopt});
}

// Takes the oldest claimable job and marks it RUNNING; nothing when there is
// none, or when another writer got to it first.
db::Result<std::optional<records::MergeJob>> claim_next_job(
    const state::ProcessingService& processing) {
  LUMETRA_TRY(db::Transaction transaction, db::Transaction::begin_immediate(processing.pool));
  LUMETRA_TRY(std::optional<records::MergeJob> job,
              transaction->query_optional(
                  "SELECT j.id, j.session_id, j.attempts, s.tracking_code, s.employee_code, "
                  "s.workstation_code, s.started_at, s.camera1_source_path, s.camera2_source_path "
                  "FROM processing_jobs j JOIN packing_sessions s ON s.id = j.session_id "
                  "WHERE j.job_type = 'merge' AND j.status = 'PENDING' AND j.attempts < ? "
                  "AND s.status = 'Processing' ORDER BY j.created_at LIMIT 1",
                  {MERGE_ATTEMPT_LIMIT}, records::decode_merge_job));
  if (!job) {
    LUMETRA_TRY_VOID(transaction.commit());
    return std::nullopt;
  }
  LUMETRA_TRY(bool claimed,
              lifecycle::claim_job(transaction.connection(), *processing.clock, job->id));
  LUMETRA_TRY_VOID(transaction.commit());
  if (!claimed) return std::nullopt;
  return job;
}

db::Result<void> record_failure(const state::ProcessingService& processing,
                                const records::MergeJob& job, std::string_view code) {
  LUMETRA_TRY(db::Transaction transaction, db::Transaction::begin(processing.pool));
  LUMETRA_TRY_VOID(lifecycle::record_failed_attempt(transaction.connection(), *processing.clock,
                                                    job, code, MERGE_ATTEMPT_LIMIT));
  return transaction.commit();
}

// After a completion that failed: the job goes back to PENDING for the next
// run (best effort; recovery requeues a job left RUNNING).
void unclaim(const state::ProcessingService& processing, const records::MergeJob& job) {
  if (auto lease = processing.pool.acquire()) {
    (void)lifecycle::unclaim_job(**lease, *processing.clock, job.id);
  }
}

std::optional<bool> layout_flag(std::string_view layout) {
  if (layout == "side_by_side") return true;
  if (layout == "pip") return false;
  return std::nullopt;
}

// Parts that a reconnected network camera left beside its camera file (the
// program died while it recorded, or the join at the stop failed) are joined
// into it with the stop's own checked join, so that the final video holds
// every recorded stretch. A join that fails leaves every file as it was.
void join_camera_parts(const state::ProcessingService& processing, const records::MergeJob& job) {
  if (processing.ffmpeg_path.empty()) return;
  const fs::path& temp_root = processing.settings.storage.temp_root;
  auto session_folder = platform::resolve_inside_root(temp_root, temp_root / job.session_id);
  if (!session_folder) return;
  for (const std::optional<std::string>& path :
       {job.camera1_source_path, job.camera2_source_path}) {
    if (!path) continue;
    auto camera = platform::resolve_inside_root(*session_folder, *path);
    if (!camera) continue;
    (void)ffmpeg::join_leftover_parts(processing.ffmpeg_path, processing.prober.get(), *camera);
  }
}

std::expected<void, JobFailure> process_job(const state::ProcessingService& processing,
                                            std::span<const fs::path> font_candidates,
                                            const records::MergeJob& job) {
  join_camera_parts(processing, job);
  auto camera1 = resolve_session_source(processing, job, job.camera1_source_path);
  if (!camera1) return job_failed(FFPROBE_FAILED);
  std::optional<fs::path> camera2;
  if (job.camera2_source_path) {
    auto resolved = resolve_session_source(processing, job, job.camera2_source_path);
    if (!resolved) return job_failed(FFPROBE_FAILED);
    camera2 = std::move(*resolved);
  }

  const state::AppSettings& settings = processing.settings;
  const fs::path final_path = merge_final_path(settings, job);
  const fs::path temporary_path = merge_temporary_path(final_path);
  // FFmpeg is never asked to overwrite: a leftover of an earlier attempt goes first.
  std::error_code ignored;
  fs::remove(temporary_path, ignored);
  if (!base::create_private_directories(final_path.parent_path())) {
    return job_failed(MERGE_FAILED);
  }

  const std::optional<bool> side_by_side = layout_flag(settings.processing.layout);
  if (!side_by_side) return job_failed(MERGE_FAILED);

  std::optional<std::string> overlay;
  if (auto font = platform::find_overlay_font(font_candidates)) {
    // A font FreeType cannot read is still handed to FFmpeg; the layout then
    // assumes glyphs as wide and high as ordinary fonts can have them.
    auto metrics = ffmpeg::FontMetrics::load(*font);
    overlay = build_overlay_filter(*font, metrics ? *metrics : ffmpeg::FontMetrics::conservative(),
                                   job.tracking_code, job.workstation_code, job.employee_code,
                                   overlay_clock_origin(job.started_at));
  }
  std::optional<std::string> enhance = build_enhance_filter(
      parse_enhance_level(settings.processing.enhance), settings.processing.upscale_to_height);

  const std::vector<std::string> arguments = ffmpeg::build_merge_command({
      .side_by_side = *side_by_side,
      .camera1 = *camera1,
      .camera2 = camera2,
      .output = temporary_path,
      .preset = settings.processing.preset,
      .crf = settings.processing.crf,
      .enhance = std::move(enhance),
      .overlay = std::move(overlay),
  });
  if (!processing.merger->merge(arguments, temporary_path)) return job_failed(MERGE_FAILED);

  auto info = processing.prober->probe_media(temporary_path);
  if (!info || info->duration_ms <= 0 || info->size_bytes <= 0) return job_failed(FFPROBE_FAILED);

  // Flushed before the rename, so that a power cut cannot leave a final name
  // on a file whose content never reached the disk.
  if (!platform::sync_file(temporary_path) || !platform::replace_file(temporary_path, final_path)) {
    return job_failed(MERGE_FAILED);
  }

  auto completed = complete_merged_session(processing.pool, final_path, info->duration_ms,
                                           info->size_bytes, job, *processing.clock);
  if (!completed) {
    (void)platform::replace_file(final_path, temporary_path);
    unclaim(processing, job);
    return std::unexpected(
        JobFailure{MERGE_FAILED, std::string(FATAL_COMPLETION_PREFIX) + completed.error().message});
  }
  return {};
}

}  // namespace

fs::path merge_final_path(const state::AppSettings& settings, const records::MergeJob& job) {
  return ffmpeg::session_output_path(
      settings.storage.video_root,
      {job.session_id, job.tracking_code, job.employee_code, job.workstation_code, job.started_at});
}

fs::path merge_temporary_path(const fs::path& final_path) {
  return final_path.string() + ".processing";
}

std::expected<fs::path, std::string> resolve_session_source(
    const state::ProcessingService& processing, const records::MergeJob& job,
    const std::optional<std::string>& camera_path) {
  const fs::path& temp_root = processing.settings.storage.temp_root;
  auto session_folder = platform::resolve_inside_root(temp_root, temp_root / job.session_id);
  if (!session_folder) return base::fail(std::string(platform::message(session_folder.error())));
  if (!camera_path) return base::fail(std::string("missing source"));
  auto camera = platform::resolve_inside_root(*session_folder, *camera_path);
  if (!camera) return base::fail(std::string(platform::message(camera.error())));

  std::error_code ec;
  const fs::file_status status = fs::status(*camera, ec);
  if (ec) return base::fail(ec.message());
  if (!fs::is_regular_file(status) || fs::file_size(*camera, ec) < 1 || ec) {
    return base::fail(std::string("source file missing or empty"));
  }
  return std::move(*camera);
}

std::expected<std::size_t, MergeRunError> run_merge_jobs(
    const state::ProcessingService& processing, std::span<const fs::path> font_candidates) {
  std::lock_guard held(*processing.processing_lock);
  std::size_t handled = 0;
  for (;;) {
    auto claimed = claim_next_job(processing);
    if (!claimed) return fail_run(claimed.error().message);
    if (!*claimed) return handled;
    const records::MergeJob& job = **claimed;

    auto outcome = process_job(processing, font_candidates, job);
    if (!outcome) {
      if (outcome.error().fatal) return fail_run(std::move(*outcome.error().fatal));
      if (auto recorded = record_failure(processing, job, outcome.error().code); !recorded) {
        return fail_run(recorded.error().message);
      }
    }
    ++handled;
  }
}

}  // namespace lumetra::application
