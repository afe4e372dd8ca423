#include "application/merge/completion.h"

#include "base/core_utils.h"
#include "base/expected.h"
#include "infrastructure/db/transaction.h"

namespace lumetra::application {

db::Result<void> complete_merged_session(const db::Pool& pool,
                                         const std::filesystem::path& final_path,
                                         std::int64_t duration_ms, std::int64_t file_size_bytes,
                                         const records::MergeJob& job) {
  LUMETRA_TRY(db::Transaction transaction, db::Transaction::begin(pool));
  LUMETRA_TRY_VOID(transaction->execute_expect_one_row(
      "UPDATE packing_sessions SET status = 'Completed', final_video_path = ?, duration_ms = ?, "
      "file_size_bytes = ?, error_code = NULL, error_message = NULL, updated_at = ? "
      "WHERE id = ? AND status = 'Processing'",
      {final_path.string(), duration_ms, file_size_bytes, base::current_timestamp(),
       job.session_id},
      COMPLETION_ROW_COUNT_ERROR));
  LUMETRA_TRY_VOID(transaction->execute(
      "UPDATE processing_jobs SET status = 'SUCCEEDED', finished_at = ?, error_code = NULL, "
      "error_message = NULL, updated_at = ? WHERE id = ?",
      {base::current_timestamp(), base::current_timestamp(), job.id}));
  return transaction.commit();
}

}  // namespace lumetra::application
