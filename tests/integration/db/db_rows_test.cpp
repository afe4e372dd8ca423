// Rows read back into records: by column name, strict storage classes, and a
// bad value failing the whole query.

#include "records/db_rows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "infrastructure/db/database.h"
#include "infrastructure/db/migrations.h"
#include "support/temp_dir.h"

namespace lumetra::records {
namespace {

using db::Row;

// Runs the record decoders against a migrated SQLite database and checks the records and errors
// that come out. SetUp gives each test its own root with the same two employees, three sessions
// and one job. The first tests pass a query and a decoder to query_all and compare fields,
// covering NULL columns and a value of the wrong storage class. The last test reads no tables: it
// builds SELECTs of literals from a list of decoders and their columns, then spoils one column at
// a time.
class DbRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_.path() / "data");
    pool_.emplace(db::open_database(root_.path()).value());
    ASSERT_TRUE(db::migrate_database(*pool_));
    // Employees go in before sessions and sessions before jobs, because the schema enforces the
    // foreign keys between them. s1 is finished with both cameras, s2 has NULL for its end, paths,
    // duration and size, and s3 has one camera path and the only job.
    ASSERT_TRUE(pool_->execute_batch(R"(
      INSERT INTO employees (id, employee_code, full_name, pin_hash, role, is_active, created_at)
      VALUES ('e1', 'NV01', 'Nguyễn An', 'h', 'packer', 1, '1700000000'),
             ('e2', 'NV02', 'Trần Bình', 'h', 'manager', 0, '1700000001');
      INSERT INTO packing_sessions (id, request_id, tracking_code, employee_code, workstation_code,
          status, started_at, ended_at, camera1_source_path, camera2_source_path,
          final_video_path, duration_ms, file_size_bytes, created_at, updated_at)
      VALUES ('s1', 'r1', 'SPX1', 'NV01', 'WS01', 'Completed', '1700000100', '1700000160',
              '/tmp/s1/cam1.mkv', '/tmp/s1/cam2.mkv', '/videos/s1.mp4', 60000, 1048576, '1', '1'),
             ('s2', 'r2', 'SPX2', 'NV01', 'WS02', 'Recording', '1700000200', NULL,
              NULL, NULL, NULL, NULL, NULL, '1', '1'),
             ('s3', 'r3', 'SPX3', 'NV01', 'WS01', 'Processing', '1700000300', '1700000330',
              '/tmp/s3/cam1.mkv', NULL, NULL, NULL, NULL, '1', '1');
      INSERT INTO processing_jobs (id, session_id, status, attempts, created_at, updated_at)
      VALUES ('j3', 's3', 'PENDING', 1, '1', '1');
    )"));
  }

  // Declared before pool_, so the pool is destroyed first and the directory object outlives it.
  testing::TempDir root_;
  std::optional<db::Pool> pool_;
};

// The LEFT JOIN keeps an employee without sessions as one row whose session columns are NULL.
// count(s.id) skips that NULL and gives 0 where count(*) would give 1, and coalesce turns the NULL
// sum of sizes into 0. max has no coalesce, so last_session_at stays NULL and needs an optional
// field.
constexpr const char* EMPLOYEE_STATS =
    "SELECT e.employee_code, e.full_name, e.role, e.is_active, e.created_at, "
    "count(s.id) AS total_sessions, "
    "coalesce(sum(CASE WHEN s.status = 'Completed' THEN 1 ELSE 0 END), 0) AS completed_sessions, "
    "coalesce(sum(CASE WHEN s.status IN ('Interrupted', 'ProcessingFailed', 'StartFailed', "
    "'CameraError') THEN 1 ELSE 0 END), 0) AS failed_sessions, "
    "coalesce(sum(s.file_size_bytes), 0) AS total_video_bytes, "
    "max(s.started_at) AS last_session_at "
    "FROM employees e LEFT JOIN packing_sessions s ON s.employee_code = e.employee_code "
    "GROUP BY e.employee_code ORDER BY e.is_active DESC, e.employee_code";

// has_final_video is a computed 0 or 1, so it reaches the decoder as an INTEGER like a stored
// flag. Newest first puts the fixture rows in the order s3, s2, s1, which the tests index by
// position.
constexpr const char* SESSION_PAGE =
    "SELECT id, tracking_code, employee_code, workstation_code, status, started_at, ended_at, "
    "status = 'Completed' AND final_video_path IS NOT NULL AND storage_status = 'Local' AS "
    "has_final_video, duration_ms, file_size_bytes, storage_status, is_protected "
    "FROM packing_sessions ORDER BY started_at DESC";

// The inner join and the status filter leave only s3, the one session that is Processing and has a
// job.
constexpr const char* MERGE_JOBS =
    "SELECT j.id, j.session_id, j.attempts, s.tracking_code, s.employee_code, "
    "s.workstation_code, s.started_at, s.camera1_source_path, s.camera2_source_path "
    "FROM processing_jobs j JOIN packing_sessions s ON s.id = j.session_id "
    "WHERE s.status = 'Processing'";

TEST_F(DbRowsTest, EmployeeStatistics) {
  auto rows = pool_->query_all(EMPLOYEE_STATS, {}, decode_employee_list_row);
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 2u);
  // Active employees sort first, so NV01 is row 0 and the inactive NV02 is row 1.
  const auto& active = (*rows)[0];
  EXPECT_EQ(active.employee_code, "NV01");
  EXPECT_EQ(active.full_name, "Nguyễn An");
  EXPECT_EQ(active.role, "packer");
  EXPECT_TRUE(active.is_active);
  EXPECT_EQ(active.created_at, "1700000000");
  EXPECT_EQ(active.total_sessions, 3);
  EXPECT_EQ(active.completed_sessions, 1);
  // Recording and Processing are neither completed nor failed, so of the three sessions only s1 is
  // counted in either column.
  EXPECT_EQ(active.failed_sessions, 0);
  EXPECT_EQ(active.total_video_bytes, 1048576);
  EXPECT_EQ(active.last_session_at, "1700000300");
  // An employee without sessions.
  const auto& idle = (*rows)[1];
  EXPECT_EQ(idle.employee_code, "NV02");
  EXPECT_FALSE(idle.is_active);
  EXPECT_EQ(idle.total_sessions, 0);
  EXPECT_EQ(idle.completed_sessions, 0);
  EXPECT_EQ(idle.failed_sessions, 0);
  EXPECT_EQ(idle.total_video_bytes, 0);
  EXPECT_EQ(idle.last_session_at, std::nullopt);
}

TEST_F(DbRowsTest, SessionPageRows) {
  auto rows = pool_->query_all(SESSION_PAGE, {}, decode_session_list_row);
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 3u);
  const auto& recording = (*rows)[1];
  EXPECT_EQ(recording.id, "s2");
  EXPECT_EQ(recording.status, "Recording");
  EXPECT_EQ(recording.ended_at, std::nullopt);
  EXPECT_EQ(recording.duration_ms, std::nullopt);
  EXPECT_EQ(recording.file_size_bytes, std::nullopt);
  EXPECT_FALSE(recording.has_final_video);
  const auto& completed = (*rows)[2];
  EXPECT_EQ(completed.id, "s1");
  // The fixture never sets storage_status, so this holds through the column default 'Local'.
  EXPECT_TRUE(completed.has_final_video);
  EXPECT_EQ(completed.ended_at, "1700000160");
  EXPECT_EQ(completed.duration_ms, 60000);
  EXPECT_EQ(completed.file_size_bytes, 1048576);
  EXPECT_EQ(completed.storage_status, "Local");
  EXPECT_FALSE(completed.is_protected);
}

TEST_F(DbRowsTest, ATextLeftInAnIntegerColumnFailsTheWholeSearch) {
  // An INTEGER column keeps a non-numeric text as TEXT.
  ASSERT_TRUE(pool_->execute("UPDATE packing_sessions SET duration_ms = 'n/a' WHERE id = 's3'"));
  auto rows = pool_->query_all(SESSION_PAGE, {}, decode_session_list_row);
  // Only s3 is damaged, yet no rows come back for s1 and s2 either: the result is the error alone,
  // and it names the column and both storage classes.
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().kind, db::ErrorKind::Decode);
  EXPECT_EQ(rows.error().message, "column `duration_ms`: expected INTEGER, found TEXT");
}

TEST_F(DbRowsTest, MergeJobWithoutASecondCamera) {
  auto jobs = pool_->query_all(MERGE_JOBS, {}, decode_merge_job);
  ASSERT_TRUE(jobs) << jobs.error().message;
  ASSERT_EQ(jobs->size(), 1u);
  // Compares the whole record, so fields swapped between two text columns would show up here as
  // well.
  EXPECT_EQ((*jobs)[0], (MergeJob{"j3", "s3", 1, "SPX3", "NV01", "WS01", "1700000300",
                                  "/tmp/s3/cam1.mkv", std::nullopt}));
}

// Every decoder against one valid row of literals, then each column in turn made NULL,
// given the other storage class, or left out.
enum class Kind { Text, Int, OptionalText, OptionalInt };

struct Column {
  const char* name;
  Kind kind;
};

// One decoder under test with the columns it reads. The list must match the decoder: a column it
// reads but the list omits fails the unspoiled row, and a listed column it ignores fails the
// wrong-class check.
struct Decoder {
  const char* name;
  std::function<db::Result<void>(const Row&)> decode;
  std::vector<Column> columns;
};

// Wraps a decoder so that only its success or error remains. The decoders return different record
// types, and this common signature lets them share one array. The decoder is captured by value, so
// the returned function does not depend on the parameter.
template <class F>
std::function<db::Result<void>(const Row&)> discard(F decode) {
  return [decode](const Row& row) -> db::Result<void> {
    LUMETRA_TRY_VOID(decode(row));
    return {};
  };
}

std::string literal(Kind kind) {
  return kind == Kind::Text || kind == Kind::OptionalText ? "'text'" : "1";
}

// Gives a value of the opposite storage class. The quoted '1' looks like a number on purpose: a
// literal in a SELECT has no column affinity, so it stays TEXT, and a decoder that converted it
// would be caught.
std::string wrong_class(Kind kind) {
  return kind == Kind::Text || kind == Kind::OptionalText ? "1" : "'1'";
}

TEST_F(DbRowsTest, DecodersAreStrictAboutEveryColumn) {
  // Flags such as is_active and has_final_video are listed as Int, since SQLite has no boolean
  // storage class.
  const Decoder decoders[] = {
      {"day",
       discard(decode_dashboard_day_row),
       {{"date", Kind::Text},
        {"total", Kind::Int},
        {"completed", Kind::Int},
        {"failed", Kind::Int}}},
      {"workstation",
       discard(decode_dashboard_workstation_row),
       {{"workstation_code", Kind::Text},
        {"total", Kind::Int},
        {"completed", Kind::Int},
        {"failed", Kind::Int},
        {"last_at", Kind::OptionalText}}},
      {"employee",
       discard(decode_dashboard_employee_row),
       {{"employee_code", Kind::Text},
        {"full_name", Kind::Text},
        {"total", Kind::Int},
        {"completed", Kind::Int}}},
      {"recent",
       discard(decode_recent_session_row),
       {{"id", Kind::Text},
        {"tracking_code", Kind::Text},
        {"workstation_code", Kind::Text},
        {"employee_code", Kind::Text},
        {"status", Kind::Text},
        {"started_at", Kind::Text},
        {"file_size_bytes", Kind::OptionalInt}}},
      {"session",
       discard(decode_session_list_row),
       {{"id", Kind::Text},
        {"tracking_code", Kind::Text},
        {"employee_code", Kind::Text},
        {"workstation_code", Kind::Text},
        {"status", Kind::Text},
        {"started_at", Kind::Text},
        {"ended_at", Kind::OptionalText},
        {"has_final_video", Kind::Int},
        {"duration_ms", Kind::OptionalInt},
        {"file_size_bytes", Kind::OptionalInt},
        {"storage_status", Kind::Text},
        {"is_protected", Kind::Int}}},
      {"employee list",
       discard(decode_employee_list_row),
       {{"employee_code", Kind::Text},
        {"full_name", Kind::Text},
        {"role", Kind::Text},
        {"is_active", Kind::Int},
        {"created_at", Kind::Text},
        {"total_sessions", Kind::Int},
        {"completed_sessions", Kind::Int},
        {"failed_sessions", Kind::Int},
        {"total_video_bytes", Kind::Int},
        {"last_session_at", Kind::OptionalText}}},
      {"merge job",
       discard(decode_merge_job),
       {{"id", Kind::Text},
        {"session_id", Kind::Text},
        {"attempts", Kind::Int},
        {"tracking_code", Kind::Text},
        {"employee_code", Kind::Text},
        {"workstation_code", Kind::Text},
        {"started_at", Kind::Text},
        {"camera1_source_path", Kind::OptionalText},
        {"camera2_source_path", Kind::OptionalText}}},
  };

  enum class Change { None, Null, WrongClass, Missing };
  for (const auto& decoder : decoders) {
    // Columns listed in reverse: their position must not matter.
    auto select = [&](std::size_t changed, Change change) {
      std::string sql = "SELECT ";
      bool first = true;
      // The index is unsigned, so it is tested before being decremented: with four columns the
      // body sees 3, 2, 1, 0 and stops without wrapping.
      for (std::size_t i = decoder.columns.size(); i-- > 0;) {
        const auto& column = decoder.columns[i];
        std::string value = literal(column.kind);
        // Skipping before first is cleared keeps the commas right. For "day" with column 3
        // missing, the text is SELECT 1 AS completed, 1 AS total, 'text' AS date.
        if (i == changed && change == Change::Missing) continue;
        if (i == changed && change == Change::Null) value = "NULL";
        if (i == changed && change == Change::WrongClass) value = wrong_class(column.kind);
        sql += (first ? "" : ", ") + value + " AS " + column.name;
        first = false;
      }
      return sql;
    };
    auto decodes = [&](const std::string& sql) {
      // A SELECT without FROM yields exactly one row, so the decoder runs once and its error
      // becomes the query's error.
      return pool_->query_each(sql, {}, decoder.decode).has_value();
    };
    SCOPED_TRACE(decoder.name);
    // The unspoiled row must decode first; otherwise the failures expected below could come from
    // bad SQL or a wrong column list. The index 0 has no effect with Change::None.
    EXPECT_TRUE(decodes(select(0, Change::None)));
    for (std::size_t i = 0; i < decoder.columns.size(); ++i) {
      const auto& column = decoder.columns[i];
      const bool optional = column.kind == Kind::OptionalText || column.kind == Kind::OptionalInt;
      SCOPED_TRACE(column.name);
      // NULL has to be accepted by optional columns and refused by the others, so both directions
      // are checked at once.
      EXPECT_EQ(decodes(select(i, Change::Null)), optional);
      EXPECT_FALSE(decodes(select(i, Change::WrongClass)));
      // Optional covers a NULL value, not an absent column: a query that forgets to select last_at
      // must fail instead of reading as nullopt.
      EXPECT_FALSE(decodes(select(i, Change::Missing)));
    }
  }
}

}  // namespace
}  // namespace lumetra::records
