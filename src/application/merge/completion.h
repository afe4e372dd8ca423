#pragma once
// Recording a finished merge: the session becomes Completed with its final
// video's path, duration and size, and its merge job SUCCEEDED, together or
// not at all. The merge worker calls it after moving the merged file to its
// final path; recovery calls it for a merge output that it found complete.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "application/lifecycle/merge_moves.h"
#include "base/clock.h"
#include "infrastructure/db/error.h"
#include "infrastructure/db/pool.h"
#include "records/db_rows.h"

namespace lumetra::application {

using lifecycle::COMPLETION_ROW_COUNT_ERROR;

// One ordinary transaction: the session must still be in Processing (else a
// RowCount error with COMPLETION_ROW_COUNT_ERROR and nothing changes); the job
// becomes SUCCEEDED unless it already is. Times are the clock's. The caller
// decides what becomes of the file on failure.
db::Result<void> complete_merged_session(const db::Pool& pool,
                                         const std::filesystem::path& final_path,
                                         std::int64_t duration_ms, std::int64_t file_size_bytes,
                                         const records::MergeJob& job,
                                         const base::Clock& clock = base::system_clock());

}  // namespace lumetra::application
