#pragma once
// Accepting a database whose ledger holds the checksum of another text of a
// migration: when every object that migration creates is present, the stored
// checksum is replaced by the embedded one; when not, the start is refused.

#include <cstdint>
#include <span>
#include <string_view>

#include "infrastructure/db/error.h"
#include "infrastructure/db/pool.h"

namespace lumetra::db {

// One schema object: its kind in sqlite_master ("table" or "index") and its exact name.
struct SchemaObject {
  std::string_view kind;
  std::string_view name;
};

// The objects that prove migration `version` ran; empty for an unknown version.
std::span<const SchemaObject> repair_check_list(std::int64_t version);

// True when each object exists exactly once (names compare case-sensitively); stops at the
// first missing one. An empty list is true.
Result<bool> schema_objects_exist(const Pool& pool, std::span<const SchemaObject> objects);

// Walks the successful ledger rows in version order and repairs each known version whose
// checksum differs from the embedded one; each statement commits on its own.
Result<void> repair_migration_checksums(const Pool& pool);

}  // namespace lumetra::db
