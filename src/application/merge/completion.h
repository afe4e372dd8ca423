#pragma once
// Recording a finished merge: the session becomes Completed with its final
// video's path, duration and size, and its merge job SUCCEEDED, together or
// not at all. The merge worker calls it after moving the merged file to its
// final path; recovery calls it for a merge output that it found complete.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "infrastructure/db/error.h"
#include "infrastructure/db/pool.h"
#include "records/db_rows.h"

namespace lumetra::application {

inline constexpr std::string_view COMPLETION_ROW_COUNT_ERROR =
    "session completion update did not affect one row";

// One ordinary transaction: the session must still be in Processing (else a
// RowCount error with COMPLETION_ROW_COUNT_ERROR and nothing changes); the job
// is matched by its id alone. The caller decides what becomes of the file on
// failure.
db::Result<void> complete_merged_session(const db::Pool& pool,
                                         const std::filesystem::path& final_path,
                                         std::int64_t duration_ms, std::int64_t file_size_bytes,
                                         const records::MergeJob& job);

}  // namespace lumetra::application
