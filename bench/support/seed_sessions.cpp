/*
 * Fills a benchmark database with SQL alone: recursive queries count out the rows, and session
 * properties are computed from the row number, with no random generator. SeededDatabase chooses
 * the root folder, opens and migrates the database, then either keeps the sessions it finds there
 * or calls seed_sessions and adds the query indexes. seed_sessions writes employees, sessions and
 * jobs in that order within one transaction, because the jobs are derived from the session rows.
 * Errors travel back as results up to the constructor, which ends the program on them.
 */
#include "support/seed_sessions.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "infrastructure/db/database.h"
#include "infrastructure/db/migrations.h"
#include "infrastructure/db/query_indexes.h"
#include "infrastructure/db/transaction.h"

namespace lumetra::bench {
namespace {

constexpr std::string_view EMPLOYEES_SQL = R"sql(
WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 40)
INSERT INTO employees (id, employee_code, full_name, pin_hash, role, is_active, created_at)
SELECT printf('emp-%03d', n), printf('NV%03d', n), printf('Nhân viên %d', n), 'seeded',
       CASE WHEN n = 1 THEN 'admin' WHEN n <= 4 THEN 'manager' ELSE 'packer' END,
       CASE WHEN n >= 38 THEN 0 ELSE 1 END, ?1
FROM k
)sql";

// ?1 sessions, ?2 first second of the span, ?3 span in seconds, ?4 end_at.
// r1..r3 are three independent multiplicative hashes of the row number; each
// property reads its own slice of one of them.
constexpr std::string_view SESSIONS_SQL = R"sql(
WITH RECURSIVE seq(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM seq WHERE i + 1 < ?1),
rolls AS (
  SELECT i,
         (i * 2654435761 + 12345) % 4294967296 AS r1,
         ((i + 1) * 2246822519) % 4294967296 AS r2,
         ((i + 7) * 3266489917) % 4294967296 AS r3
  FROM seq),
picked AS (
  SELECT i, r1, r2, r3,
         ?2 + i * ?3 / ?1 + r1 % 60 AS started,
         min((r1 / 7000) % 40, (r1 / 280000) % 40) AS emp,
         20000 + r3 % 160000 AS duration,
         (r3 / 1000) % 100 = 0 AS protected,
         CASE
           WHEN i >= ?1 - 3 THEN 'Recording'
           WHEN i >= ?1 - 10 THEN 'Processing'
           WHEN r2 % 1000 < 940 THEN 'Completed'
           WHEN r2 % 1000 < 960 THEN 'ProcessingFailed'
           WHEN r2 % 1000 < 975 THEN 'Interrupted'
           WHEN r2 % 1000 < 985 THEN 'Cancelled'
           WHEN r2 % 1000 < 992 THEN 'CameraError'
           WHEN r2 % 1000 < 997 THEN 'StartFailed'
           ELSE 'DiskFull'
         END AS status
  FROM rolls),
shaped AS (
  SELECT *,
         printf('%08x-%04x-4%03x-8%03x-%012x', r1, r2 % 65536, r3 % 4096, i % 4096, i) AS id,
         printf('NV%03d', emp + 1) AS employee_code,
         printf('BAN%02d', CASE
           WHEN status = 'Recording' THEN i % 12
           WHEN (r3 / 100000) % 10 = 0 THEN (r3 / 1000000) % 12
           ELSE emp % 12 END + 1) AS workstation_code,
         printf('VN%010d', ((i - (i % 97 = 0 AND i > 0)) * 48271) % 2147483647) AS tracking_code,
         CAST(started + duration / 1000 AS TEXT) AS ended
  FROM picked)
INSERT INTO packing_sessions (
  id, request_id, tracking_code, employee_code, workstation_code, status, started_at, ended_at,
  camera1_source_path, camera2_source_path, final_video_path, duration_ms, file_size_bytes,
  storage_status, is_protected, error_code, error_message, created_at, updated_at)
SELECT id, 'req-' || id, tracking_code, employee_code, workstation_code, status,
       CAST(started AS TEXT),
       CASE WHEN status = 'Recording' THEN NULL ELSE ended END,
       '/var/tmp/lumetra/' || id || '/cam1.mkv',
       CASE WHEN workstation_code <= 'BAN08' THEN '/var/tmp/lumetra/' || id || '/cam2.mkv' END,
       CASE WHEN status = 'Completed' THEN
         '/srv/lumetra/videos/' || strftime('%Y/%m/%d', started, 'unixepoch') || '/' ||
         workstation_code || '/' || tracking_code || '_' || employee_code || '_' || started ||
         '_' || id || '.mp4' END,
       CASE WHEN status = 'Recording' THEN NULL ELSE duration END,
       CASE WHEN status = 'Completed' THEN duration * 250 END,
       CASE
         WHEN status <> 'Completed' THEN 'Local'
         WHEN started < ?4 - 90 * 86400 AND NOT protected THEN 'Deleted'
         WHEN r3 % 1000 < 3 THEN 'Missing'
         WHEN r3 % 1000 < 5 THEN 'Uploaded'
         ELSE 'Local'
       END,
       protected,
       CASE status
         WHEN 'ProcessingFailed' THEN 'FFMPEG_MERGE_FAILED'
         WHEN 'Interrupted' THEN 'APP_INTERRUPTED'
         WHEN 'CameraError' THEN 'CAMERA_DISCONNECTED'
         WHEN 'StartFailed' THEN 'CAMERA_START_FAILED'
         WHEN 'DiskFull' THEN 'DISK_FULL'
       END,
       CASE status
         WHEN 'ProcessingFailed' THEN 'ffmpeg exited with status 1'
         WHEN 'Interrupted' THEN 'recording interrupted by application restart'
         WHEN 'CameraError' THEN 'camera stream ended'
         WHEN 'StartFailed' THEN 'camera 1 failed to start'
         WHEN 'DiskFull' THEN 'not enough free space'
       END,
       CAST(started AS TEXT),
       CASE WHEN status = 'Recording' THEN CAST(started AS TEXT) ELSE ended END
FROM shaped ORDER BY id
)sql";

// Takes its times from the session: the job starts at ended_at and finishes at updated_at, which
// are equal for these statuses, so a finished merge lasts zero seconds. The three statuses in the
// filter must match the CASE branches, where the ELSE stands for Processing.
constexpr std::string_view JOBS_SQL = R"sql(
INSERT INTO processing_jobs (id, session_id, job_type, status, attempts, started_at, finished_at,
                             error_code, error_message, created_at, updated_at)
SELECT 'job-' || id, id, 'merge',
       CASE status WHEN 'Completed' THEN 'SUCCEEDED' WHEN 'ProcessingFailed' THEN 'FAILED'
                   ELSE 'PENDING' END,
       CASE status WHEN 'Completed' THEN 1 WHEN 'ProcessingFailed' THEN 2 ELSE 0 END,
       CASE WHEN status = 'Processing' THEN NULL ELSE ended_at END,
       CASE WHEN status = 'Processing' THEN NULL ELSE updated_at END,
       error_code, error_message, ended_at, updated_at
FROM packing_sessions WHERE status IN ('Completed', 'ProcessingFailed', 'Processing') ORDER BY id
)sql";

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Ends the process because a constructor has no result to return. The precision in the format is
// needed since a string_view need not end in a null byte.
[[noreturn]] void fail(std::string_view step, const db::Error& error) {
  std::fprintf(stderr, "seeding the benchmark database failed (%.*s): %s\n",
               static_cast<int>(step.size()), step.data(), error.message.c_str());
  std::abort();
}

}  // namespace

db::Result<void> seed_sessions(const db::Pool& pool, const SeedPlan& plan) {
  const std::int64_t end_at = plan.end_at != 0 ? plan.end_at : now_seconds();
  // The default 1,095 days are 94,608,000 seconds, so a million sessions start 94.608 seconds
  // apart before jitter. The statement multiplies by the row number before dividing; dividing
  // first would cut the step to 94.
  const std::int64_t span = plan.days * 86'400;
  LUMETRA_TRY(db::Lease lease, pool.acquire());
  // A million rows land in random key order in eight indexes: with the default
  // page cache every insert would go to disk.
  LUMETRA_TRY_VOID(
      lease->execute_batch("PRAGMA cache_size = -1048576; PRAGMA temp_store = MEMORY;"));
  LUMETRA_TRY(auto tx, db::Transaction::begin_immediate(*lease));
  // Building an index from sorted rows is far cheaper than keeping it up to
  // date through a million inserts, so the schema's own indexes are set aside
  // and made again afterwards from their stored, unchanged statements.
  LUMETRA_TRY(
      auto indexes,
      tx->query_all("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND "
                    "sql IS NOT NULL AND tbl_name IN ('packing_sessions', "
                    "'processing_jobs') ORDER BY rowid",
                    {}, [](const db::Row& row) -> db::Result<std::pair<std::string, std::string>> {
                      LUMETRA_TRY(auto name, row.text(0));
                      LUMETRA_TRY(auto sql, row.text(1));
                      return std::pair{std::move(name), std::move(sql)};
                    }));
  // Indexes that SQLite makes itself for UNIQUE and PRIMARY KEY have no stored statement and
  // cannot be dropped. The query leaves them out, so they stay in force during the inserts.
  for (const auto& [name, sql] : indexes) {
    LUMETRA_TRY_VOID(tx->execute_batch("DROP INDEX \"" + name + "\""));
  }
  // One day before the span begins, so all employees are older than the first session.
  LUMETRA_TRY_VOID(tx->execute(EMPLOYEES_SQL, {std::to_string(end_at - span - 86'400)}));
  // The values bind in order to ?1 to ?4. With the default plan, row 0 has r1 = 12345: 45 seconds
  // of jitter and the smaller pick of 1 and 0, so NV001. Its r3 of 1390592939 gives 52,939 ms, and
  // r2 ends in 519, so it is Completed. Rows 96 and 97 both get VN0004634016, because row 97 uses
  // the number before its own.
  LUMETRA_TRY_VOID(tx->execute(SESSIONS_SQL, {plan.sessions, end_at - span, span, end_at}));
  LUMETRA_TRY_VOID(tx->execute(JOBS_SQL));
  // Done before the commit, so the rows never become visible without the schema's indexes.
  for (const auto& [name, sql] : indexes) LUMETRA_TRY_VOID(tx->execute_batch(sql));
  LUMETRA_TRY_VOID(tx.commit());
  return lease->execute_batch("PRAGMA cache_size = -2000; PRAGMA temp_store = DEFAULT;");
}

SeededDatabase::SeededDatabase(const SeedPlan& plan) {
  // An empty variable counts as unset. The folder name holds only the session count, so plans that
  // differ just in days or end_at share one folder.
  if (const char* kept = std::getenv("LUMETRA_BENCH_SEED_DIR"); kept != nullptr && *kept != 0) {
    root_ = std::filesystem::path(kept) / ("sessions-" + std::to_string(plan.sessions));
    keep_ = true;
  } else {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumetra-seed-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the string holds the real folder name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    root_ = pattern;
  }
  std::filesystem::create_directories(root_ / "data");
  auto pool = db::open_database(root_);
  if (!pool) fail("open", pool.error());
  pool_.emplace(std::move(*pool));
  // Runs for a kept database too, and must come before the query below, which needs the sessions
  // table.
  if (auto migrated = db::migrate_database(*pool_); !migrated) fail("migrate", migrated.error());

  if (keep_) {
    // The cast makes the maximum numeric, as started_at is stored as text. An empty table yields 0
    // through coalesce, which means there is nothing to reuse and seeding goes on, also in a kept
    // folder.
    auto newest = pool_->query_int64(
        "SELECT coalesce(max(CAST(started_at AS INTEGER)), 0) FROM packing_sessions");
    if (!newest) fail("reuse", newest.error());
    if (*newest != 0) {
      end_at_ = *newest + 1;
      if (auto indexed = db::ensure_query_indexes(*pool_); !indexed) {
        fail("indexes", indexed.error());
      }
      std::fprintf(stderr, "using the seeded sessions at %s\n", root_.c_str());
      return;
    }
  }

  SeedPlan fixed = plan;
  // The clock is read once here, so that end_at() reports exactly the second the rows were built
  // against. Left at 0, seed_sessions would take its own, possibly later, time.
  if (fixed.end_at == 0) fixed.end_at = now_seconds();
  end_at_ = fixed.end_at;
  const auto started = std::chrono::steady_clock::now();
  if (auto seeded = seed_sessions(*pool_, fixed); !seeded) fail("rows", seeded.error());
  if (auto indexed = db::ensure_query_indexes(*pool_); !indexed) fail("indexes", indexed.error());
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);
  std::fprintf(stderr, "seeded %lld sessions in %.1f s at %s\n",
               static_cast<long long>(fixed.sessions), seconds.count(), root_.c_str());
}

SeededDatabase::~SeededDatabase() {
  // The pool is closed before its files are removed. The removal takes an error code so that a
  // failure does not throw out of the destructor.
  pool_.reset();
  if (keep_) return;
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

// Being a function static, it is seeded by the first caller and destroyed at normal program exit,
// which also removes a temporary root.
const SeededDatabase& shared_seeded_database() {
  static const SeededDatabase database;
  return database;
}

}  // namespace lumetra::bench
