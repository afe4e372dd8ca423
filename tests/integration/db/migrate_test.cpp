// Opening and migrating real database files in the states a data root can be in.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "infrastructure/db/checksum_repair.h"
#include "infrastructure/db/database.h"
#include "infrastructure/db/migrations.h"
#include "support/temp_dir.h"

namespace lumetra::db {
namespace {

// Drives opening, checksum repair and migration of SQLite files, and judges the outcome by the
// ledger table schema_migrations, the schema objects and the rows that survive. A test usually
// calls install to run chosen migrations directly, alters the ledger, schema or data through the
// static helpers, then calls migrate_database or one of its steps. migrate_database both repairs
// differing checksums and applies pending migrations, so tests that need one step alone call
// repair_migration_checksums or apply_migrations. LedgerRow compares every column, which lets a
// test prove that a row was not rewritten.
struct LedgerRow {
  std::int64_t version;
  std::string description;
  std::string installed_on;
  std::int64_t success;
  Blob checksum;
  std::int64_t execution_time;
  bool operator==(const LedgerRow&) const = default;
};

Blob bytes(const Checksum& checksum) {
  return Blob(checksum.begin(), checksum.end());
}

// Versions start at 1 and have no gaps, so version 3 sits at index 2. The version must be one of
// the embedded ones, as the index is not checked.
const Migration& embedded(std::int64_t version) {
  return embedded_migrations()[static_cast<std::size_t>(version - 1)];
}

// Another text of version 1 under the same description, with the checksum of its own text. The
// ledger then holds a checksum that differs from embedded(1), and the processing_jobs table it
// creates accepts lower-case statuses. The text is static, so it is read once and outlives each
// Migration built from it.
Migration earlier_migration_1() {
  static const std::string text =
      testing::read_file(std::string(LUMETRA_FIXTURES_DIR) + "/db/earlier_migration_1.sql");
  return Migration{1, "init", text, sha384(text)};
}

class MigrateTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(root_.path() / "data"); }

  // Uses EXPECT because the ASSERT macros return without a value and cannot be used in a function
  // that returns a Pool.
  Pool open() {
    auto pool = open_database(root_.path());
    EXPECT_TRUE(pool) << pool.error().message;
    return std::move(*pool);
  }

  // A database on which exactly `migrations` ran, as an earlier build would have left it.
  Pool install(const std::vector<Migration>& migrations) {
    Pool pool = open();
    auto lease = pool.acquire();
    // The ledger table has to exist before apply_migration, which records each migration in it.
    EXPECT_TRUE(ensure_migration_ledger(lease->connection()));
    for (const auto& migration : migrations) {
      auto applied = apply_migration(lease->connection(), migration);
      EXPECT_TRUE(applied) << applied.error().message;
    }
    return pool;
  }

  // Ordered by version, so with the embedded migrations installed index 0 is version 1, index 1 is
  // version 2 and so on; the tests rely on this when they index the result.
  static std::vector<LedgerRow> ledger(const Pool& pool) {
    return pool
        .query_all("SELECT * FROM schema_migrations ORDER BY version", {},
                   [](const Row& row) -> Result<LedgerRow> {
                     LedgerRow r;
                     LUMETRA_TRY(r.version, row.int64("version"));
                     LUMETRA_TRY(r.description, row.text("description"));
                     LUMETRA_TRY(r.installed_on, row.text("installed_on"));
                     LUMETRA_TRY(r.success, row.int64("success"));
                     LUMETRA_TRY(r.checksum, row.blob("checksum"));
                     LUMETRA_TRY(r.execution_time, row.int64("execution_time"));
                     return r;
                   })
        .value();
  }

  static std::int64_t count(const Pool& pool, const std::string& sql) {
    return pool.query_int64(sql).value();
  }

  static bool exists(const Pool& pool, const char* kind, const char* name) {
    return schema_objects_exist(pool, std::vector<SchemaObject>{{kind, name}}).value();
  }

  // A failed ASSERT in this helper or the ones below leaves only the helper, and the test goes on
  // with the failure recorded.
  static void set_checksum(const Pool& pool, std::int64_t version, const Blob& checksum) {
    ASSERT_TRUE(pool.execute("UPDATE schema_migrations SET checksum = ? WHERE version = ?",
                             {checksum, version}));
  }

  // OR IGNORE lets a test call this several times with the one employee. The session id is also
  // used as request_id, so a new id gives both columns a new value.
  static void add_employee_and_session(const Pool& pool, const char* session, const char* status,
                                       const char* workstation = "WS01") {
    ASSERT_TRUE(pool.execute(
        "INSERT OR IGNORE INTO employees (id, employee_code, full_name, pin_hash, role, "
        "created_at) VALUES ('e1', 'NV01', 'An', 'hash', 'packer', '1700000000')"));
    ASSERT_TRUE(pool.execute(
        "INSERT INTO packing_sessions (id, request_id, tracking_code, employee_code, "
        "workstation_code, status, started_at, created_at, updated_at) "
        "VALUES (?, ?, 'SPX1', 'NV01', ?, ?, '1700000000', '1700000000', '1700000000')",
        {session, session, workstation, status}));
  }

  static void add_job(const Pool& pool, const char* id, const char* session, const char* status) {
    ASSERT_TRUE(
        pool.execute("INSERT INTO processing_jobs (id, session_id, status, created_at, updated_at) "
                     "VALUES (?, ?, ?, '1700000000', '1700000000')",
                     {id, session, status}));
  }

  testing::TempDir root_;
};

TEST_F(MigrateTest, ANewDataRootGetsTheWholeSchema) {
  Pool pool = open();
  ASSERT_TRUE(std::filesystem::exists(database_path(root_.path())));
  auto migrated = migrate_database(pool);
  ASSERT_TRUE(migrated) << migrated.error().message;

  const auto rows = ledger(pool);
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& migration = embedded_migrations()[i];
    EXPECT_EQ(rows[i].version, migration.version);
    EXPECT_EQ(rows[i].description, migration.description);
    EXPECT_EQ(rows[i].success, 1);
    EXPECT_EQ(rows[i].checksum, bytes(migration.checksum));
    // A value above 0 shows that the final duration was stored; a row can also hold -1, as the
    // failed row in a later test does.
    EXPECT_GT(rows[i].execution_time, 0);  // written after the commit, in nanoseconds
    EXPECT_EQ(rows[i].installed_on.size(), 19u) << rows[i].installed_on;  // YYYY-MM-DD HH:MM:SS
  }
  for (std::int64_t version = 1; version <= 3; ++version) {
    EXPECT_TRUE(schema_objects_exist(pool, repair_check_list(version)).value()) << version;
  }
  // The rebuild of processing_jobs must not leave this table behind.
  EXPECT_FALSE(exists(pool, "table", "processing_jobs_old"));

  auto lease = pool.acquire();
  // foreign_keys, synchronous and busy_timeout belong to a connection and not to the file, so they
  // are read on a connection leased from the pool.
  auto& c = lease->connection();
  auto text = [&](const char* sql) {
    return c.query_one(sql, {}, [](const Row& r) { return r.text(0); }).value();
  };
  EXPECT_EQ(text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(c.query_int64("PRAGMA foreign_keys").value(), 1);
  EXPECT_EQ(c.query_int64("PRAGMA synchronous").value(), 1);  // NORMAL
  EXPECT_EQ(c.query_int64("PRAGMA busy_timeout").value(), 5000);
}

TEST_F(MigrateTest, ASecondOpenChangesNothing) {
  {
    // The inner scope destroys this pool before the file is opened again.
    Pool pool = open();
    ASSERT_TRUE(migrate_database(pool));
  }
  Pool first = open();
  const auto before = ledger(first);
  auto again = migrate_database(first);
  ASSERT_TRUE(again) << again.error().message;
  // The comparison includes installed_on and execution_time, so a migration that ran again or a
  // rewritten row would be noticed.
  EXPECT_EQ(ledger(first), before);
}

TEST_F(MigrateTest, ALedgerWithVersionsOneAndTwoGetsOnlyThree) {
  Pool pool = install({embedded(1), embedded(2)});
  const auto before = ledger(pool);
  ASSERT_TRUE(migrate_database(pool));
  const auto after = ledger(pool);
  ASSERT_EQ(after.size(), 3u);
  // Versions 1 and 2 keep their rows unchanged, which shows they were skipped and not applied
  // again.
  EXPECT_EQ(std::vector<LedgerRow>(after.begin(), after.begin() + 2), before);
  EXPECT_EQ(after[2].version, 3);
  EXPECT_TRUE(exists(pool, "table", "marketplace_order_items"));
}

TEST_F(MigrateTest, AModifiedChecksumWhoseObjectsExistIsRepaired) {
  Pool pool = install({embedded(1), embedded(2), embedded(3)});
  add_employee_and_session(pool, "s1", "Processing");
  add_job(pool, "j1", "s1", "PENDING");
  // 48 bytes is the length of a SHA-384 digest, so this checksum differs in content only.
  set_checksum(pool, 2, Blob(48, 0xAB));
  set_checksum(pool, 3, Blob{1, 2, 3});  // another length counts as differing too

  auto migrated = migrate_database(pool);
  ASSERT_TRUE(migrated) << migrated.error().message;
  const auto rows = ledger(pool);
  EXPECT_EQ(rows[1].checksum, bytes(embedded(2).checksum));
  EXPECT_EQ(rows[2].checksum, bytes(embedded(3).checksum));
  // The repair corrects the ledger and leaves the data in place.
  EXPECT_EQ(count(pool, "SELECT count(*) FROM processing_jobs WHERE status = 'PENDING'"), 1);
}

TEST_F(MigrateTest, AModifiedChecksumWhoseObjectsAreMissingStopsTheStart) {
  Pool pool = install({embedded(1), embedded(2), embedded(3)});
  // Removes an object that migration 3 creates, so its presence can no longer vouch for the ledger
  // row.
  ASSERT_TRUE(pool.execute("DROP TABLE marketplace_order_items"));
  const Blob stale(48, 0x33);
  set_checksum(pool, 3, stale);

  auto migrated = migrate_database(pool);
  ASSERT_FALSE(migrated);
  EXPECT_EQ(migrated.error().message,
            "migration 3 checksum differs and the existing schema cannot be verified");
  // The differing checksum stays as it was, so the next start meets the same refusal.
  EXPECT_EQ(ledger(pool)[2].checksum, stale);
}

TEST_F(MigrateTest, RowsAreRepairedInVersionOrderAndAnUnverifiableOneStopsTheRest) {
  Pool pool = install({embedded(1), embedded(2), embedded(3)});
  // This index is among the objects checked for version 1. Version 2 still matches its checksum,
  // and the objects of version 3 are intact.
  ASSERT_TRUE(pool.execute("DROP INDEX ix_sessions_tracking"));
  set_checksum(pool, 1, Blob(48, 1));
  set_checksum(pool, 3, Blob(48, 3));

  auto repaired = repair_migration_checksums(pool);
  ASSERT_FALSE(repaired);
  EXPECT_EQ(repaired.error().message,
            "migration 1 checksum differs and the existing schema cannot be verified");
  // Version 3 could have been repaired on its own, but the error at version 1 ends the run before
  // it.
  EXPECT_EQ(ledger(pool)[2].checksum, Blob(48, 3));
}

TEST_F(MigrateTest, TheEarlierMigrationOneChecksumUpperCasesJobStatuses) {
  Pool pool = install({earlier_migration_1()});
  add_employee_and_session(pool, "s1", "Completed");
  const char* statuses[][2] = {
      {"j1", "pending"}, {"j2", "running"}, {"j3", "succeeded"},
      {"j4", "failed"},  {"j5", "Pending"}, {"j6", "queued"},
  };
  for (auto& [id, status] : statuses) add_job(pool, id, "s1", status);

  // Calls the repair alone, so the statuses are seen before migration 2 rebuilds the table with a
  // constraint that would refuse 'queued'.
  auto repaired = repair_migration_checksums(pool);
  ASSERT_TRUE(repaired) << repaired.error().message;
  auto jobs = pool.query_all("SELECT status FROM processing_jobs ORDER BY id", {},
                             [](const Row& r) { return r.text("status"); });
  // Only the four exact lower-case words change. 'Pending' and 'queued' pass through, so this is a
  // match on known values and not an upper-casing of the column.
  EXPECT_EQ(*jobs, (std::vector<std::string>{"PENDING", "RUNNING", "SUCCEEDED", "FAILED", "Pending",
                                             "queued"}));
  EXPECT_EQ(ledger(pool)[0].checksum, bytes(embedded(1).checksum));
}

TEST_F(MigrateTest, ADatabaseOfTheEarlierMigrationOneIsBroughtUpToDate) {
  Pool pool = install({earlier_migration_1()});
  add_employee_and_session(pool, "s1", "Processing");
  add_job(pool, "j1", "s1", "pending");

  // The order inside matters: the repair turns 'pending' into 'PENDING' first, and only then can
  // the row enter the table that migration 2 builds.
  auto migrated = migrate_database(pool);
  ASSERT_TRUE(migrated) << migrated.error().message;
  EXPECT_EQ(ledger(pool).size(), 3u);
  EXPECT_EQ(count(pool, "SELECT count(*) FROM processing_jobs WHERE status = 'PENDING'"), 1);
  // The rebuilt table carries the upper-case constraint.
  EXPECT_FALSE(pool.execute("UPDATE processing_jobs SET status = 'pending' WHERE id = 'j1'"));
}

TEST_F(MigrateTest, AnotherDifferingMigrationOneChecksumLeavesStatusesAlone) {
  Pool pool = install({earlier_migration_1()});
  add_employee_and_session(pool, "s1", "Completed");
  add_job(pool, "j1", "s1", "pending");
  // The schema and the job are those of the earlier migration 1, but the ledger no longer says so.
  // The checksum alone decides whether statuses are rewritten.
  set_checksum(pool, 1, Blob(48, 7));

  ASSERT_TRUE(repair_migration_checksums(pool));
  EXPECT_EQ(count(pool, "SELECT count(*) FROM processing_jobs WHERE status = 'pending'"), 1);
  // The ledger row is still repaired, because the objects of version 1 exist.
  EXPECT_EQ(ledger(pool)[0].checksum, bytes(embedded(1).checksum));
}

TEST_F(MigrateTest, ALedgerRowOfAnUnknownVersionStopsTheStart) {
  Pool pool = install({embedded(1), embedded(2), embedded(3)});
  ASSERT_TRUE(pool.execute(
      "INSERT INTO schema_migrations (version, description, success, checksum, execution_time) "
      "VALUES (4, 'later', TRUE, x'00', 1)"));
  // The repair passes over a version it has no migration for; the refusal below comes from the
  // applying step.
  ASSERT_TRUE(repair_migration_checksums(pool));  // left alone by the repair

  auto migrated = migrate_database(pool);
  ASSERT_FALSE(migrated);
  EXPECT_EQ(migrated.error().message,
            "migration 4 was previously applied but is missing in the resolved migrations");
}

TEST_F(MigrateTest, AFailedLedgerRowStopsTheStartBeforeAnythingIsApplied) {
  Pool pool = install({embedded(1)});
  // success = FALSE marks a migration that began and did not finish.
  ASSERT_TRUE(pool.execute(
      "INSERT INTO schema_migrations (version, description, success, checksum, execution_time) "
      "VALUES (2, 'task6 recording constraints', FALSE, x'00', -1)"));

  auto migrated = migrate_database(pool);
  ASSERT_FALSE(migrated);
  EXPECT_EQ(migrated.error().message,
            "migration 2 is partially applied; fix and remove row from `schema_migrations` table");
  // Migration 3 was still pending too, and its absence shows that nothing was applied after the
  // failed row was found.
  EXPECT_FALSE(exists(pool, "table", "marketplace_orders"));
  EXPECT_EQ(ledger(pool)[1].checksum, Blob{0});  // the repair does not read failed rows
}

TEST_F(MigrateTest, AChangedChecksumOfAKnownVersionIsRefusedWithoutTheRepair) {
  Pool pool = install({embedded(1)});
  set_checksum(pool, 1, Blob(48, 9));
  auto lease = pool.acquire();
  // Applying without the repair has no tolerance for a changed checksum, even though the schema is
  // intact. This is why migrate_database has to repair first.
  auto applied = apply_migrations(lease->connection());
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().message, "migration 1 was previously applied but has been modified");
}

TEST_F(MigrateTest, AFailingMigrationTwoIsRolledBackWhole) {
  struct Case {
    const char* name;
    Migration first;
    void (*fill)(const Pool&);
    const char* database_error;
  };
  // Both cases start from data that version 1 accepts and version 2 forbids. Recording and
  // Stopping both count as active, so two such sessions on WS01 break the new unique index.
  // 'queued' is left alone by the repair and then fails the new CHECK.
  const Case cases[] = {
      {"two active sessions of one workstation", embedded(1),
       [](const Pool& pool) {
         add_employee_and_session(pool, "s1", "Recording");
         add_employee_and_session(pool, "s2", "Stopping");
       },
       "UNIQUE constraint failed: packing_sessions.workstation_code"},
      {"a job status that upper-cases to no job status", earlier_migration_1(),
       [](const Pool& pool) {
         add_employee_and_session(pool, "s1", "Completed");
         add_job(pool, "j1", "s1", "queued");
       },
       "CHECK constraint failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own root, since the fixture's root would carry the first case's rows into
    // the second.
    testing::TempDir root;
    std::filesystem::create_directories(root.path() / "data");
    Pool pool = open_database(root.path()).value();
    {
      auto lease = pool.acquire();
      ASSERT_TRUE(ensure_migration_ledger(lease->connection()));
      ASSERT_TRUE(apply_migration(lease->connection(), c.first));
    }
    c.fill(pool);
    const auto jobs_before = count(pool, "SELECT count(*) FROM processing_jobs");

    auto migrated = migrate_database(pool);
    ASSERT_FALSE(migrated);
    EXPECT_TRUE(migrated.error().message.starts_with("while executing migration 2: "))
        << migrated.error().message;
    // Searches for a part of the text, because the message wraps the SQLite error in a prefix.
    EXPECT_NE(migrated.error().message.find(c.database_error), std::string::npos)
        << migrated.error().message;
    EXPECT_EQ(ledger(pool).size(), 1u);
    EXPECT_FALSE(exists(pool, "index", "ux_sessions_one_active_workstation"));
    EXPECT_FALSE(exists(pool, "table", "processing_jobs_old"));
    // This index has to be there again after the rebuild of processing_jobs is undone, along with
    // the same number of jobs.
    EXPECT_TRUE(exists(pool, "index", "ix_jobs_status_attempts"));
    EXPECT_EQ(count(pool, "SELECT count(*) FROM processing_jobs"), jobs_before);
  }
}

TEST_F(MigrateTest, AFileThatIsNotADatabaseFailsTheOpenAndStaysUnchanged) {
  const auto file = database_path(root_.path());
  std::string content;
  // The text repeats to 7600 bytes. An empty file would not do, as SQLite takes that for a new
  // database.
  for (int i = 0; i < 200; ++i) content += "these are not the pages of a database\n";
  testing::write_file(file, content);
  const auto modified = std::filesystem::last_write_time(file);

  auto pool = open_database(root_.path());
  ASSERT_FALSE(pool);
  EXPECT_EQ(pool.error().kind, ErrorKind::Sqlite);
  EXPECT_EQ(pool.error().code, SQLITE_NOTADB);
  EXPECT_EQ(testing::read_file(file), content);
  EXPECT_EQ(std::filesystem::last_write_time(file), modified);
  // A failed open must also leave no WAL or shared-memory file beside the original.
  EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(file.string() + "-shm"));
}

TEST_F(MigrateTest, SchemaObjectsCompareNamesExactly) {
  Pool pool = install({embedded(1), embedded(2), embedded(3)});
  // SQLite itself ignores case in object names, so this index tells an exact comparison from one
  // that follows SQL rules.
  ASSERT_TRUE(pool.execute("CREATE INDEX IX_UPPER ON employees(full_name)"));
  struct Case {
    std::vector<SchemaObject> objects;
    bool exist;
  };
  // An empty list counts as existing because nothing in it is missing. In the last case two of
  // three objects exist, and the single missing one makes the whole answer false.
  const Case cases[] = {
      {{}, true},
      {{{"table", "employees"}, {"index", "IX_UPPER"}}, true},
      {{{"index", "ix_upper"}}, false},
      {{{"index", "employees"}}, false},  // right name, wrong kind
      {{{"table", "employees"}, {"table", "missing"}, {"table", "audit_events"}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(schema_objects_exist(pool, c.objects).value(), c.exist);
  }
}

}  // namespace
}  // namespace lumetra::db
