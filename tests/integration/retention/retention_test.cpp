// The clean-up on real files in a real video root: which rows are taken, what
// each case does to the row and the file, batches, the walk that continues
// where the previous run stopped, and what a failed row write leaves behind.

#include "application/retention/retention.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "commands/retention.h"
#include "support/manual_clock.h"
#include "support/state_fixture.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using application::RetentionRun;
using testing::count_rows;
using testing::text_column;

// A fixed present, so that ages can be worked out by hand: CUTOFF is 1'799'913'600.
constexpr std::int64_t NOW = 1'800'000'000;
constexpr std::int64_t CUTOFF = NOW - 86400;  // one day of retention

// One packing_sessions row to insert. The defaults describe a completed, unprotected, local
// session that ended an hour before the cut-off, which makes it a candidate for clean-up; a test
// then names just the fields it wants to differ. Without a path the row counts as missing, not
// deleted.
struct Expired {
  std::string id;
  std::int64_t ended_at = CUTOFF - 3600;
  std::optional<std::string> path = std::nullopt;
  std::string status = "Completed";
  bool is_protected = false;
  std::string storage_status = "Local";
  bool has_ended_at = true;
};

// Fixture for calling the clean-up directly. The tests change storage_, the fixture's own
// settings, which run() hands over; the settings inside the application state are not touched by
// that.
class Retention : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::insert_employee(pool(), "QL01", "manager");
    testing::insert_employee(pool(), "NV01", "packer");
    storage_.video_root = app_.video_root();
    storage_.retention_days = 1;
  }

  const db::Pool& pool() { return app_.state().pool; }

  // A final video of `bytes` bytes at <video root>/<name>; its path as stored.
  std::string video(const std::string& name) {
    fs::path path = app_.video_root() / name;
    // The name may contain folders, as in "2026/01/02/BAN01/removed.mp4"; they must exist before
    // the stream can create the file.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "mp4";
    return path.string();
  }

  // The request id and the workstation code are built from the row's id, so rows with different
  // ids share neither. The start is set 60 seconds before ended_at even when has_ended_at is false
  // and NULL is stored as the end. The ASSERT ends this helper alone; the calling test goes on.
  void insert(const Expired& row) {
    auto inserted = pool().execute(
        "INSERT INTO packing_sessions (id, request_id, tracking_code, employee_code, "
        "workstation_code, status, started_at, ended_at, final_video_path, storage_status, "
        "is_protected, created_at, updated_at) VALUES (?, ?, 'SPX1', 'NV01', ?, ?, ?, ?, ?, ?, "
        "?, '0', '0')",
        {row.id, "req-" + row.id, "BAN-" + row.id, row.status, std::to_string(row.ended_at - 60),
         row.has_ended_at ? std::optional<std::string>(std::to_string(row.ended_at)) : std::nullopt,
         row.path, row.storage_status, row.is_protected});
    ASSERT_TRUE(inserted.has_value()) << inserted.error().message;
  }

  std::string storage_status(const std::string& id) {
    return text_column(pool(), "SELECT storage_status FROM packing_sessions WHERE id = ?", id);
  }

  // Each call builds a new clock standing at NOW, so no time passes between the runs of one test.
  // The remove parameter lets a test replace the deletion of files while the rest stays real.
  RetentionRun run(const application::RemoveFile& remove = application::remove_regular_file) {
    const testing::ManualClock clock(NOW);
    return application::cleanup_expired_videos(pool(), storage_, clock, remove);
  }

  testing::StartedApp app_;
  state::StorageSettings storage_;
};

void expect_report(const RetentionRun& run, std::uint32_t deleted, std::uint32_t missing,
                   std::uint32_t skipped) {
  // The streamed message is evaluated only when the expectation fails, that is, when there is an
  // error to read, so the empty optional is not dereferenced on a good run.
  EXPECT_FALSE(run.error.has_value()) << run.error->message;
  EXPECT_EQ(run.report.deleted, deleted);
  EXPECT_EQ(run.report.missing, missing);
  EXPECT_EQ(run.report.skipped, skipped);
}

// One run over a table of rows, one for each outcome. The expected storage status and file are
// kept beside each row, and the totals are checked separately.
TEST_F(Retention, EachCaseLeavesItsRowAndFile) {
  testing::TempDir elsewhere;
  const fs::path outside = elsewhere.path() / "outside.mp4";
  std::ofstream(outside) << "mp4";
  // A folder with a video's name: the path exists inside the root but is no regular file, so it
  // must be skipped.
  fs::create_directories(app_.video_root() / "a-folder.mp4");
  const std::string locked = video("locked.mp4");

  struct Case {
    Expired row;
    std::string storage_after;
    bool file_after;  // whether the stored path still names something afterwards
  };
  const std::vector<Case> cases = {
      {{.id = "no-path"}, "Missing", false},
      {{.id = "outside", .path = outside.string()}, "Local", true},
      {{.id = "gone", .path = (app_.video_root() / "gone.mp4").string()}, "Missing", false},
      {{.id = "folder", .path = (app_.video_root() / "a-folder.mp4").string()}, "Local", true},
      {{.id = "locked", .path = locked}, "Local", true},
      {{.id = "removed", .path = video("2026/01/02/BAN01/removed.mp4")}, "Deleted", false},
      // Never candidates, however old.
      {{.id = "protected", .path = video("p.mp4"), .is_protected = true}, "Local", true},
      {{.id = "processing", .path = video("q.mp4"), .status = "Processing"}, "Local", true},
      {{.id = "uploaded", .path = video("u.mp4"), .storage_status = "Uploaded"}, "Uploaded", true},
      {{.id = "no-end", .path = video("n.mp4"), .has_ended_at = false}, "Local", true},
  };
  for (const auto& c : cases) insert(c.row);

  // The locked file cannot be removed: its row goes back to Local.
  auto remove = [&](const fs::path& path) {
    // Stands in for a file held open elsewhere, which cannot be arranged portably. Every other
    // path goes to the real removal.
    if (path.filename() == "locked.mp4") {
      return std::make_error_code(std::errc::device_or_resource_busy);
    }
    return application::remove_regular_file(path);
  };
  // Deleted is "removed"; missing are "no-path" and "gone"; skipped are "outside", "folder" and
  // "locked". The last four rows of the table appear in no count, since they are not candidates.
  expect_report(run(remove), 1, 2, 3);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.row.id);
    EXPECT_EQ(storage_status(c.row.id), c.storage_after);
    // A row without a path has no file to look at, so only its status is checked.
    if (c.row.path) {
      EXPECT_EQ(fs::exists(*c.row.path), c.file_after);
    }
  }
  // Skipped rows stay candidates.
  expect_report(run(remove), 0, 0, 3);
}

// The comparison is strict: a session must have ended before the cut-off. One that ended at CUTOFF
// stays, one that ended at CUTOFF - 1 goes.
TEST_F(Retention, SessionEndingAtTheCutOffIsKept) {
  insert({.id = "at-cutoff", .ended_at = CUTOFF, .path = video("at.mp4")});
  insert({.id = "before-cutoff", .ended_at = CUTOFF - 1, .path = video("before.mp4")});
  expect_report(run(), 1, 0, 0);
  EXPECT_EQ(storage_status("at-cutoff"), "Local");
  EXPECT_EQ(storage_status("before-cutoff"), "Deleted");

  // The cut-off moves up to NOW, and "at-cutoff" ended 86400 seconds before that, so the same row
  // now qualifies.
  storage_.retention_days = 0;  // every session ended before this second
  expect_report(run(), 1, 0, 0);
  EXPECT_EQ(storage_status("at-cutoff"), "Deleted");
}

// One run examines at most 500 rows. The end times reach from CUTOFF - 1000 to CUTOFF - 401, so
// all 600 qualify and the work splits into 500 and 100, with nothing left for a third run.
TEST_F(Retention, SixHundredSessionsTakeTwoRuns) {
  for (int i = 0; i < 600; ++i) {
    insert({.id = fmt::format("s{:03}", i),
            .ended_at = CUTOFF - 1000 + i,
            .path = video(fmt::format("v{:03}.mp4", i))});
  }
  expect_report(run(), 500, 0, 0);
  expect_report(run(), 100, 0, 0);
  expect_report(run(), 0, 0, 0);
  EXPECT_EQ(count_rows(pool(),
                       "SELECT count(*) FROM packing_sessions WHERE storage_status = "
                       "'Deleted'"),
            600);
  // The videos were written straight into the root, without folders of their own, so removing them
  // leaves it empty.
  EXPECT_TRUE(fs::is_empty(app_.video_root()));
}

// 500 old sessions whose videos lie outside the (moved) video root are skipped on every run;
// they must not keep the newer sessions from being cleaned up.
TEST_F(Retention, PermanentlySkippedRowsDoNotHoldLaterRuns) {
  // These videos are never created, yet the rows are expected as skipped and not as missing: a
  // path outside the root is judged by where it lies, not by whether a file is there.
  testing::TempDir old_root;
  for (int i = 0; i < 500; ++i) {
    insert({.id = fmt::format("old{:03}", i),
            .ended_at = CUTOFF - 100'000 + i,
            .path = (old_root.path() / fmt::format("{}.mp4", i)).string()});
  }
  for (int i = 0; i < 100; ++i) {
    insert({.id = fmt::format("new{:03}", i),
            .ended_at = CUTOFF - 1000 + i,
            .path = video(fmt::format("new{:03}.mp4", i))});
  }
  // The 500 oldest rows fill the whole first run, so none of the new sessions is reached yet.
  expect_report(run(), 0, 0, 500);
  // Continues after the last examined row, then wraps to the start: 100 + 400 examined.
  expect_report(run(), 100, 0, 400);
  // The previous run ended at old399. This one takes old400 to old499, wraps, and goes on with
  // old000 to old399, which makes 500 skipped again.
  expect_report(run(), 0, 0, 500);

  // A session older than where the walk stands is reached after the wrap.
  insert({.id = "late", .ended_at = CUTOFF - 200'000, .path = video("late.mp4")});
  // The walk again stands after old399, so 100 old rows come first. After the wrap "late" is the
  // oldest row and is taken before old000, well within the 500.
  auto wrapped = run();
  EXPECT_EQ(wrapped.report.deleted, 1u);
  EXPECT_EQ(storage_status("late"), "Deleted");
}

// With 501 equal end times the end time alone cannot say where a run stopped; the id has to break
// the tie. The ids are padded to three digits so that their text order is the numeric order, which
// makes s500 the one row left over.
TEST_F(Retention, EqualEndTimesAreWalkedById) {
  for (int i = 0; i < 501; ++i) {
    insert({.id = fmt::format("s{:03}", i),
            .ended_at = CUTOFF - 10,
            .path = video(fmt::format("{}.mp4", i))});
  }
  expect_report(run(), 500, 0, 0);
  EXPECT_EQ(storage_status("s500"), "Local");
  expect_report(run(), 1, 0, 0);
}

// The row write that records a removal fails: the video must still be there, its row Local,
// and the run stops with the removals before it counted.
TEST_F(Retention, FailedRowWriteRemovesNoVideo) {
  // The end times put the rows in the order a, b, c, so exactly one removal comes before the
  // failure and one row comes after it.
  insert({.id = "a", .ended_at = CUTOFF - 30, .path = video("a.mp4")});
  insert({.id = "b", .ended_at = CUTOFF - 20, .path = video("b.mp4")});
  insert({.id = "c", .ended_at = CUTOFF - 10, .path = video("c.mp4")});
  // The trigger aborts any update of storage_status on row b and lets the other rows through,
  // which makes the write fail at a chosen point.
  ASSERT_TRUE(pool()
                  .execute_batch("CREATE TRIGGER refuse_b BEFORE UPDATE OF storage_status ON "
                                 "packing_sessions WHEN OLD.id = 'b' BEGIN "
                                 "SELECT RAISE(ABORT, 'disk I/O error'); END")
                  .has_value());

  auto stopped = run();
  ASSERT_TRUE(stopped.error.has_value());
  // Only a is counted. For b both the row and the file must be unchanged, and c's file shows that
  // the run did not carry on past the error.
  EXPECT_EQ(stopped.report.deleted, 1u);
  EXPECT_EQ(storage_status("a"), "Deleted");
  EXPECT_FALSE(fs::exists(app_.video_root() / "a.mp4"));
  EXPECT_EQ(storage_status("b"), "Local");
  EXPECT_TRUE(fs::exists(app_.video_root() / "b.mp4"));
  EXPECT_TRUE(fs::exists(app_.video_root() / "c.mp4"));

  // Once the write works again the next run starts with the row that failed.
  ASSERT_TRUE(pool().execute_batch("DROP TRIGGER refuse_b").has_value());
  expect_report(run(), 2, 0, 0);
}

// Runs the clean-up through the command, which is given just the application state. The fixed
// clock and the storage_ settings that run() uses play no part here, so rows must be old by the
// system clock and by the application's own retention period.
class CleanupCommand : public Retention {
 protected:
  std::int64_t audit_rows() {
    return count_rows(pool(),
                      "SELECT count(*) FROM audit_events WHERE action = "
                      "'RETENTION_CLEANUP' AND entity_type = 'storage' AND "
                      "entity_id IS NULL AND actor_employee_code = 'QL01'");
  }
  // Ended well past the running settings' retention period.
  std::int64_t long_ago() {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    // One day more than the period, so the row lies a full day beyond the cut-off: with 30 days
    // configured it would have ended 31 days, or 2'678'400 seconds, ago. The LL suffix makes the
    // product 64 bits wide.
    return now - (app_.state().settings.storage.retention_days + 1) * 86400LL;
  }
};

// The row would qualify for removal, so its staying Local shows that the refusal comes before any
// clean-up. The signed-out caller goes first because the sign-in of NV01 lasts.
TEST_F(CleanupCommand, RefusesPackersAndTheSignedOut) {
  insert({.id = "x", .ended_at = long_ago(), .path = video("x.mp4")});
  for (std::optional<std::string> caller :
       {std::optional<std::string>(), std::optional<std::string>("NV01")}) {
    if (caller) app_.state().signed_in_employee->sign_in(*caller);
    auto report = commands::cleanup_storage(app_.state());
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error(), "UNAUTHORIZED");
  }
  EXPECT_EQ(storage_status("x"), "Local");
}

// A session without a path changes its row but removes no file, so the run succeeds without an
// audit record. The second run deletes one video and adds exactly one.
TEST_F(CleanupCommand, AuditsOnlyRunsThatRemovedAVideo) {
  app_.state().signed_in_employee->sign_in("QL01");
  insert({.id = "no-path", .ended_at = long_ago()});
  auto nothing_removed = commands::cleanup_storage(app_.state());
  ASSERT_TRUE(nothing_removed.has_value()) << nothing_removed.error();
  EXPECT_EQ(nothing_removed->missing, 1u);
  EXPECT_EQ(audit_rows(), 0);

  insert({.id = "x", .ended_at = long_ago(), .path = video("x.mp4")});
  auto removed = commands::cleanup_storage(app_.state());
  ASSERT_TRUE(removed.has_value()) << removed.error();
  EXPECT_EQ(removed->deleted, 1u);
  EXPECT_EQ(audit_rows(), 1);
}

// Row a ended 10 seconds before b, so its video is already gone when the trigger stops the run at
// b. The command then returns the storage error, but the removal that did happen must still leave
// its audit record.
TEST_F(CleanupCommand, RunStoppedAfterRemovingIsStillAudited) {
  app_.state().signed_in_employee->sign_in("QL01");
  insert({.id = "a", .ended_at = long_ago() - 10, .path = video("a.mp4")});
  insert({.id = "b", .ended_at = long_ago(), .path = video("b.mp4")});
  ASSERT_TRUE(pool()
                  .execute_batch("CREATE TRIGGER refuse_b BEFORE UPDATE OF storage_status ON "
                                 "packing_sessions WHEN OLD.id = 'b' BEGIN "
                                 "SELECT RAISE(ABORT, 'disk I/O error'); END")
                  .has_value());
  auto report = commands::cleanup_storage(app_.state());
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error(), "Không thể hoàn thành thao tác lưu trữ.");
  EXPECT_EQ(audit_rows(), 1);
  EXPECT_FALSE(fs::exists(app_.video_root() / "a.mp4"));
}

}  // namespace
}  // namespace lumetra
