#pragma once
// The retention clean-up: removes the final videos of completed, unprotected,
// locally stored sessions that ended before the retention period, at most a
// batch per run, and records in each row what became of its video.
//
// Candidates are walked in the order of their end time, then id, and each run
// continues after the last row the previous run examined (wrapping around at
// the end), so rows that stay skipped (a video root that moved) cannot hold
// every later run on the same batch. Where that walk stands is kept in the
// database (table retention_cursor). A video is removed only while its row is
// marked Deleted in an open transaction; when the removal fails, the row rolls
// back to Local.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

#include "base/clock.h"
#include "infrastructure/db/error.h"
#include "infrastructure/db/pool.h"
#include "records/results.h"
#include "state/settings_model.h"

namespace lumetra::application {

inline constexpr std::uint32_t RETENTION_BATCH_LIMIT = 500;

// What a run did. `error` is set when a database failure stopped it part-way; the counts
// then hold what was done before (videos already removed stay removed).
struct RetentionRun {
  records::CleanupReport report;
  std::optional<db::Error> error;
};

// Removes one file; an empty code on success.
using RemoveFile = std::function<std::error_code(const std::filesystem::path&)>;
std::error_code remove_regular_file(const std::filesystem::path& path);

// One run at the clock's now (Unix seconds): the cut-off is now − retentionDays × 86400; a
// session that ended exactly at the cut-off is kept. Paths are used only inside the video root.
RetentionRun cleanup_expired_videos(const db::Pool& pool, const state::StorageSettings& storage,
                                    const base::Clock& clock, const RemoveFile& remove_file);

}  // namespace lumetra::application
