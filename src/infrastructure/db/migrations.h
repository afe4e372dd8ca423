#pragma once
// The schema migrations compiled into the program and the step that brings a
// database up to date with them. Each applied migration leaves one row in the
// ledger table with the SHA-384 checksum of its text; a ledger that names an
// unknown version, holds another checksum or a failed row stops the step.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "infrastructure/db/connection.h"
#include "infrastructure/db/error.h"
#include "infrastructure/db/pool.h"

namespace lumetra::db {

using Checksum = std::array<std::uint8_t, 48>;

struct Migration {
  std::int64_t version;
  std::string_view description;
  std::string_view sql;  // exact bytes, UTF-8 with LF line ends
  Checksum checksum;     // SHA-384 of `sql`
};

// The ledger of applied migrations.
inline constexpr std::string_view MIGRATION_LEDGER = "schema_migrations";

// The checksum that migration 1 had before its job statuses were constrained to upper case;
// ledgers written by that text are repaired (see checksum_repair.h).
extern const Checksum EARLIER_MIGRATION_1_CHECKSUM;

// SHA-384 digest of `bytes`.
Checksum sha384(std::string_view bytes);
// Every embedded migration with its checksum, lowest version first.
std::span<const Migration> embedded_migrations();

// Repairs stale ledger checksums, then applies every missing migration on one connection.
Result<void> migrate_database(const Pool& pool);
// Creates the ledger table when it does not exist.
Result<void> ensure_migration_ledger(Connection& connection);
// Applies one migration in its own transaction and records it in the ledger; its
// execution time (nanoseconds) is written after the commit.
Result<void> apply_migration(Connection& connection, const Migration& migration);
// The migration step alone (no repair): creates the ledger when missing, checks it against
// the embedded migrations and applies the missing ones, each in its own transaction.
Result<void> apply_migrations(Connection& connection);

}  // namespace lumetra::db
