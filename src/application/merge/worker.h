#pragma once
// The merge worker: one run takes the processing lock, then claims the oldest
// pending merge job, checks its camera files, merges them with FFmpeg into a
// temporary file next to the final video, probes it, moves it into place and
// completes the session, and goes on until no claimable job is left. A failed
// attempt is stored on the job; the second one marks the session
// ProcessingFailed. Runs are started by the merge tasks (merge_tasks.h) only.
//
// What is on disk when: the temporary file is the final path + ".processing";
// it exists from the FFmpeg run until the move, is left behind by a failure
// (and deleted before the next attempt), and after a failed completion holds
// the finished video, which recovery completes at the next start. Camera files
// are never deleted here; parts that a reconnected camera left beside one are
// joined into it first, and deleted only once the joined file checks out.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/overlay_font.h"
#include "records/db_rows.h"
#include "state/services.h"

namespace lumetra::application {

// Attempts a job gets before its session is ProcessingFailed; the claim skips
// jobs that have used them up.
inline constexpr std::int64_t MERGE_ATTEMPT_LIMIT = 2;

inline constexpr std::string_view MERGE_FAILURE_MESSAGE = "merge or final ffprobe failed";
inline constexpr std::string_view FATAL_COMPLETION_PREFIX =
    "database update failed after final rename: ";

struct MergeRunError {
  std::string message;
};

// The number of jobs claimed and finished (succeeded, or failure recorded), or
// the error that ended the run: a database error, or a completion that failed
// after the move (the video is then back under its temporary name and the job
// PENDING). Blocks the calling thread for the whole run, FFmpeg included.
std::expected<std::size_t, MergeRunError> run_merge_jobs(
    const state::ProcessingService& processing,
    std::span<const std::filesystem::path> font_candidates = platform::overlay_font_candidates());

// The canonical path of a camera file of the job's session: it must lie in the
// session folder under the temporary root and be a regular file of at least
// one byte. Errors: "missing source", "source file missing or empty", or the
// containment check's text.
std::expected<std::filesystem::path, std::string> resolve_session_source(
    const state::ProcessingService& processing, const records::MergeJob& job,
    const std::optional<std::string>& camera_path);

// Where the job's video goes, and the temporary name it is written under.
std::filesystem::path merge_final_path(const state::AppSettings& settings,
                                       const records::MergeJob& job);
std::filesystem::path merge_temporary_path(const std::filesystem::path& final_path);

}  // namespace lumetra::application
