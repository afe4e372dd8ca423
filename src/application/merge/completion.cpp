/*
 * Commits a finished merge to the database as one transaction: it begins on the given pool, lets
 * complete_session make the changes on its connection, and commits last.
 */
#include "application/merge/completion.h"

#include "application/lifecycle/merge_moves.h"
#include "base/expected.h"
#include "infrastructure/db/transaction.h"

namespace lumetra::application {

db::Result<void> complete_merged_session(const db::Pool& pool,
                                         const std::filesystem::path& final_path,
                                         std::int64_t duration_ms, std::int64_t file_size_bytes,
                                         const records::MergeJob& job, const base::Clock& clock) {
  LUMETRA_TRY(db::Transaction transaction, db::Transaction::begin(pool));
  // Must use the transaction's own connection; a failure here returns before the commit.
  LUMETRA_TRY_VOID(lifecycle::complete_session(transaction.connection(), clock, job, final_path,
                                               duration_ms, file_size_bytes));
  return transaction.commit();
}

}  // namespace lumetra::application
