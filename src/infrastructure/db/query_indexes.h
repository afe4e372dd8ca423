#pragma once
// Indexes that the queries need at a million sessions. The migrations are
// frozen (their checksums live in users' databases), so these are created after
// them, idempotently, and the migration ledger never mentions them.

#include "infrastructure/db/error.h"
#include "infrastructure/db/pool.h"

namespace lumetra::db {

// Creates every missing query index, then lets SQLite refresh its statistics
// (PRAGMA optimize). Runs at start-up right after the migrations.
Result<void> ensure_query_indexes(const Pool& pool);

}  // namespace lumetra::db
