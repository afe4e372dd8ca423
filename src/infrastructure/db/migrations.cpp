/*
 * Brings a database's schema up to the embedded migrations and records each one in a ledger table.
 * Start-up repairs old checksums first, then compares the ledger with the embedded list and runs
 * what is absent, lowest version first, on a single leased connection. Each migration commits
 * separately, so a failure keeps the ones before it and the next run carries on from there. The
 * list is hashed and sorted once, then shared by later calls.
 */
#include "infrastructure/db/migrations.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "infrastructure/db/checksum_repair.h"
#include "infrastructure/db/embedded_migrations.h"
#include "infrastructure/db/transaction.h"

namespace lumetra::db {

namespace {

constexpr std::string_view CREATE_LEDGER = R"(CREATE TABLE IF NOT EXISTS schema_migrations (
    version BIGINT PRIMARY KEY,
    description TEXT NOT NULL,
    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
    success BOOLEAN NOT NULL,
    checksum BLOB NOT NULL,
    execution_time BIGINT NOT NULL
);)";

// The kind stays Migration even when a SQLite code is passed along, so is_busy and is_constraint
// answer false for these errors.
Error migration_error(std::string message, int code = 0) {
  Error error = Error::of(ErrorKind::Migration, std::move(message));
  error.code = code;
  return error;
}

}  // namespace

Result<void> apply_migration(Connection& connection, const Migration& migration) {
  LUMETRA_TRY(Transaction transaction, Transaction::begin(connection));
  const auto started = std::chrono::steady_clock::now();
  if (auto executed = connection.execute_batch(migration.sql); !executed) {
    return std::unexpected(migration_error(fmt::format("while executing migration {}: {}",
                                                       migration.version, executed.error().message),
                                           executed.error().code));
  }
  // Written inside the migration's own transaction, so the schema change and its ledger row are
  // kept or lost together. The -1 stands until the time is known.
  LUMETRA_TRY_VOID(connection.execute(
      "INSERT INTO schema_migrations (version, description, success, checksum, execution_time) "
      "VALUES (?, ?, TRUE, ?, -1)",
      {migration.version, migration.description,
       std::span<const std::uint8_t>(migration.checksum)}));
  LUMETRA_TRY_VOID(transaction.commit());
  // Taken after the commit so that its cost counts too. If the update below fails, the migration
  // is still committed and recorded, and a later run does not execute it again.
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now() - started);
  LUMETRA_TRY_VOID(
      connection.execute("UPDATE schema_migrations SET execution_time = ? WHERE version = ?",
                         {static_cast<std::int64_t>(elapsed.count()), migration.version}));
  return {};
}

const Checksum EARLIER_MIGRATION_1_CHECKSUM = {
    0xf7, 0xf3, 0xd4, 0x38, 0x12, 0x84, 0x36, 0x90, 0x40, 0x37, 0x07, 0x47, 0xa5, 0x67, 0x6b, 0x07,
    0x33, 0x10, 0xc1, 0xe3, 0x82, 0x77, 0xde, 0x81, 0xc2, 0x96, 0x5f, 0xd5, 0xb0, 0x11, 0x42, 0x2b,
    0x25, 0x7f, 0x04, 0xbf, 0xbc, 0x83, 0xc0, 0x10, 0x9e, 0xab, 0x1b, 0x7c, 0x92, 0x3d, 0xd5, 0x82,
};

Checksum sha384(std::string_view bytes) {
  // A SHA-384 digest fills all 48 bytes (384 / 8), so the reported length is not needed.
  Checksum digest{};
  unsigned int length = 0;
  // EVP_Digest cannot fail for an in-memory SHA-384 short of memory exhaustion.
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha384(), nullptr);
  return digest;
}

std::span<const Migration> embedded_migrations() {
  // A function-local static is initialised once, even with concurrent callers, and the returned
  // span stays valid because the vector is never changed afterwards.
  static const std::vector<Migration> migrations = [] {
    std::vector<Migration> list;
    for (const auto& text : detail::embedded_migration_texts()) {
      list.push_back(Migration{text.version, text.description, text.sql, sha384(text.sql)});
    }
    std::sort(list.begin(), list.end(),
              [](const Migration& a, const Migration& b) { return a.version < b.version; });
    return list;
  }();
  return migrations;
}

Result<void> ensure_migration_ledger(Connection& connection) {
  return connection.execute_batch(CREATE_LEDGER);
}

Result<void> apply_migrations(Connection& connection) {
  LUMETRA_TRY_VOID(ensure_migration_ledger(connection));

  LUMETRA_TRY(auto dirty, connection.query_optional(
                              "SELECT version FROM schema_migrations WHERE success = false "
                              "ORDER BY version LIMIT 1",
                              {}, [](const Row& row) { return row.int64(0); }));
  // A row marked as failed stops the step before anything is applied.
  if (dirty) {
    return std::unexpected(migration_error(
        fmt::format("migration {} is partially applied; fix and remove row from `{}` table", *dirty,
                    MIGRATION_LEDGER)));
  }

  std::map<std::int64_t, Blob> applied;
  LUMETRA_TRY_VOID(
      connection.query_each("SELECT version, checksum FROM schema_migrations ORDER BY version", {},
                            [&](const Row& row) -> Result<void> {
                              LUMETRA_TRY(std::int64_t version, row.int64("version"));
                              LUMETRA_TRY(Blob checksum, row.blob("checksum"));
                              applied.emplace(version, std::move(checksum));
                              return {};
                            }));

  const auto migrations = embedded_migrations();
  // All recorded versions are checked before the first migration runs, so a database that knows a
  // version this program lacks is left with its schema untouched.
  for (const auto& [version, checksum] : applied) {
    const bool known = std::any_of(migrations.begin(), migrations.end(),
                                   [&](const Migration& m) { return m.version == version; });
    if (!known) {
      return std::unexpected(migration_error(fmt::format(
          "migration {} was previously applied but is missing in the resolved migrations",
          version)));
    }
  }

  for (const auto& migration : migrations) {
    const auto found = applied.find(migration.version);
    // Gaps are filled too: with 1, 2 and 3 embedded and 1 and 3 recorded, this runs 2 and then
    // compares the checksum of 3.
    if (found == applied.end()) {
      LUMETRA_TRY_VOID(apply_migration(connection, migration));
      continue;
    }
    if (!std::ranges::equal(found->second, migration.checksum)) {
      return std::unexpected(migration_error(fmt::format(
          "migration {} was previously applied but has been modified", migration.version)));
    }
  }
  return {};
}

Result<void> migrate_database(const Pool& pool) {
  // Must come first, since apply_migrations refuses a ledger with a stale checksum. The lease is
  // taken afterwards, so this call holds no connection while the repair uses the pool.
  LUMETRA_TRY_VOID(repair_migration_checksums(pool));
  LUMETRA_TRY(Lease lease, pool.acquire());
  return apply_migrations(lease.connection());
}

}  // namespace lumetra::db
