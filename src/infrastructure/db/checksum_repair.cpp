/*
 * Brings the checksums stored in schema_migrations into line with the embedded migrations, once
 * the schema shows that the objects of a differing migration exist. repair_migration_checksums
 * reads the ledger, then for each differing row takes a list from repair_check_list and has
 * schema_objects_exist look it up in sqlite_master. The first row that fails ends the walk with an
 * error, while rows repaired before it keep their new checksum.
 */
#include "infrastructure/db/checksum_repair.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "infrastructure/db/migrations.h"

namespace lumetra::db {

namespace {

constexpr SchemaObject VERSION_1_OBJECTS[] = {
    {"table", "employees"},
    {"table", "packing_sessions"},
    {"table", "processing_jobs"},
    {"table", "audit_events"},
    {"index", "ix_sessions_tracking"},
    {"index", "ix_jobs_status_attempts"},
};

constexpr SchemaObject VERSION_2_OBJECTS[] = {
    {"index", "ux_sessions_one_active_workstation"},
    {"index", "ix_jobs_status_attempts"},
};

constexpr SchemaObject VERSION_3_OBJECTS[] = {
    {"table", "marketplace_orders"},
    {"table", "marketplace_order_items"},
    {"index", "ix_marketplace_orders_order_code"},
    {"index", "ix_marketplace_order_items_tracking"},
};

struct LedgerRow {
  std::int64_t version;
  Blob checksum;
};

// Gives nullptr for a ledger version that is not embedded; the repair loop passes over such rows.
const Migration* embedded_migration(std::int64_t version) {
  for (const auto& migration : embedded_migrations()) {
    if (migration.version == version) return &migration;
  }
  return nullptr;
}

}  // namespace

std::span<const SchemaObject> repair_check_list(std::int64_t version) {
  switch (version) {
    case 1:
      return VERSION_1_OBJECTS;
    case 2:
      return VERSION_2_OBJECTS;
    case 3:
      return VERSION_3_OBJECTS;
    default:
      return {};
  }
}

Result<bool> schema_objects_exist(const Pool& pool, std::span<const SchemaObject> objects) {
  for (const auto& object : objects) {
    // A failed query returns as an error, so false means that the object was not found, not that
    // the lookup failed.
    LUMETRA_TRY(std::int64_t count,
                pool.query_int64("SELECT count(*) FROM sqlite_master WHERE type = ? AND name = ?",
                                 {object.kind, object.name}));
    if (count != 1) return false;
  }
  return true;
}

Result<void> repair_migration_checksums(const Pool& pool) {
  // The rows are collected before the loop starts, so the updates below do not change a table that
  // is still being read.
  auto rows = pool.query_all(
      "SELECT version, checksum FROM schema_migrations WHERE success = 1 ORDER BY version", {},
      [](const Row& row) -> Result<LedgerRow> {
        LUMETRA_TRY(std::int64_t version, row.int64("version"));
        LUMETRA_TRY(Blob checksum, row.blob("checksum"));
        return LedgerRow{version, std::move(checksum)};
      });
  if (!rows) {
    // A new file has no ledger yet: nothing to repair.
    if (rows.error().message.find("no such table") != std::string::npos) return {};
    return std::unexpected(std::move(rows).error());
  }

  for (const auto& row : *rows) {
    const Migration* migration = embedded_migration(row.version);
    if (migration == nullptr || std::ranges::equal(row.checksum, migration->checksum)) continue;

    LUMETRA_TRY(bool verified, schema_objects_exist(pool, repair_check_list(row.version)));
    if (!verified) {
      return std::unexpected(Error::of(
          ErrorKind::Migration,
          fmt::format("migration {} checksum differs and the existing schema cannot be verified",
                      row.version)));
    }
    // Only this one stored checksum calls for a change of data; other differing texts get just the
    // new checksum.
    if (row.version == 1 && std::ranges::equal(row.checksum, EARLIER_MIGRATION_1_CHECKSUM)) {
      // The earlier text let jobs be written in lower case; the statuses are now upper case.
      LUMETRA_TRY_VOID(
          pool.execute("UPDATE processing_jobs SET status = upper(status) "
                       "WHERE status IN ('pending', 'running', 'succeeded', 'failed')"));
    }
    // Written after the status update: if that update fails, the old checksum stays and the next
    // run tries again. Repeating it does no harm, since it matches lower-case statuses only.
    LUMETRA_TRY_VOID(
        pool.execute("UPDATE schema_migrations SET checksum = ? WHERE version = ?",
                     {std::span<const std::uint8_t>(migration->checksum), row.version}));
  }
  return {};
}

}  // namespace lumetra::db
