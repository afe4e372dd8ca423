/*
 * Retries the processing of failed or interrupted sessions through the command layer and reads the
 * outcome back from the database. An accepted retry sets the session to Processing, leaves one
 * PENDING merge job and writes an audit row; these changes stand or fall together. It also starts
 * a merge run that would soon alter the same rows, so each test takes the processing lock before
 * it calls the command. Session rows and camera files have to be in place before that call,
 * because both decide whether a retry is accepted.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "application/auth/access.h"
#include "application/recording/retry.h"
#include "commands/sessions.h"
#include "history_fixture.h"

namespace lumetra::testing {
namespace {

namespace fs = std::filesystem;

const std::string SESSION_STATUS = "SELECT status FROM packing_sessions WHERE id = ?";
const std::string SESSION_ERROR = "SELECT error_code FROM packing_sessions WHERE id = ?";
const std::string SESSION_UPDATED = "SELECT updated_at FROM packing_sessions WHERE id = ?";

// Tests begin signed in as the manager QL01, with an existing temporary root under which usable
// camera files must lie.
class RetryProcessingTest : public HistoryTest {
 protected:
  void SetUp() override {
    // The base inserts the employees, so it has to run before the sign-in below.
    HistoryTest::SetUp();
    fs::create_directories(app_.temp_root());
    sign_in("QL01");
  }

  // A camera file of a session under the temporary root.
  std::string camera_file(const std::string& session, const std::string& name) {
    const fs::path file = app_.temp_root() / session / name;
    fs::create_directories(file.parent_path());
    // Three bytes of text are no video, yet sessions with such a file are accepted: the retry does
    // not judge the content.
    write_file(file, "mkv");
    return file.string();
  }

  // Keeps the merge run that a retry starts from claiming anything until released.
  std::unique_lock<state::ProcessingLock> hold_merges() {
    // The caller must keep the returned lock in a named variable, since a discarded one unlocks at
    // once, and must take it before calling the command.
    return std::unique_lock(*state().processing.processing_lock);
  }

  // `column` is pasted into the SQL, so an expression such as length(id) works as well. Numbers
  // are cast to text and a NULL comes back as the word NULL, which lets one helper compare every
  // column.
  std::string job_text(const std::string& column, const std::string& session) {
    return text_column(pool(),
                       "SELECT coalesce(CAST(" + column +
                           " AS TEXT), 'NULL') FROM processing_jobs WHERE session_id = ?",
                       session);
  }
};

TEST_F(RetryProcessingTest, AFailedMergeResetsItsJobRowInPlace) {
  insert({.id = "s1",
          .status = "ProcessingFailed",
          .camera1_source_path = camera_file("s1", "cam1.mkv"),
          .error_code = "FFMPEG_FAILED"});
  // Every column that the retry should reset starts with a value other than its reset value, so a
  // forgotten one shows. The old created_at must survive.
  ASSERT_TRUE(pool().execute(
      "INSERT INTO processing_jobs (id, session_id, job_type, status, attempts, started_at, "
      "finished_at, error_code, error_message, created_at, updated_at) VALUES ('j1', 's1', "
      "'merge', 'FAILED', 2, '5', '6', 'X', 'x', '1600000000', '7')"));
  {
    // The inner block limits the lock: the rows are checked while no merge run can claim the job,
    // and the closing brace lets the run go on.
    auto lock = hold_merges();
    ASSERT_TRUE(commands::retry_processing(state(), "s1").has_value());

    EXPECT_EQ(text_column(pool(), SESSION_STATUS, "s1"), "Processing");
    EXPECT_EQ(text_column(pool(), SESSION_ERROR, "s1"), "<NULL>");
    // The retry uses one time for everything it writes: the job's updated_at and the audit row's
    // created_at must equal this text.
    const std::string now = text_column(pool(), SESSION_UPDATED, "s1");
    EXPECT_EQ(count_rows(pool(), "SELECT count(*) FROM processing_jobs"), 1);
    EXPECT_EQ(job_text("id", "s1"), "j1");
    EXPECT_EQ(job_text("status", "s1"), "PENDING");
    EXPECT_EQ(job_text("attempts", "s1"), "0");
    for (const char* column : {"started_at", "finished_at", "error_code", "error_message"}) {
      EXPECT_EQ(job_text(column, "s1"), "NULL") << column;
    }
    EXPECT_EQ(job_text("created_at", "s1"), "1600000000");
    EXPECT_EQ(job_text("updated_at", "s1"), now);
    EXPECT_EQ(count_rows(pool(),
                         "SELECT count(*) FROM audit_events WHERE action = "
                         "'PROCESSING_RETRY_REQUESTED' AND entity_type = 'packing_session' AND "
                         "entity_id = 's1' AND actor_employee_code = 'QL01' AND created_at = '" +
                             now + "'"),
              1);
  }
  // Released, the merge run that the retry started takes the job.
  wait_until([&] { return job_text("attempts", "s1") != "0"; });
  // The wait's own result is not used. Reading the column again fails the test after a timeout and
  // prints the value found. The reset left 0, so any other value means that the run took the job.
  EXPECT_NE(job_text("attempts", "s1"), "0");
}

// One camera file that still exists is enough for a retry, even when the other path leads nowhere.
TEST_F(RetryProcessingTest, AnInterruptedSessionWithoutJobGetsOne) {
  // Camera 1 is gone; camera 2 still lies under the temporary root.
  insert({.id = "s2",
          .status = "Interrupted",
          .camera1_source_path = (app_.temp_root() / "s2" / "cam1.mkv").string(),
          .camera2_source_path = camera_file("s2", "cam2.mkv")});
  auto lock = hold_merges();
  ASSERT_TRUE(commands::retry_processing(state(), "s2").has_value());
  const std::string now = text_column(pool(), SESSION_UPDATED, "s2");
  EXPECT_EQ(text_column(pool(), SESSION_STATUS, "s2"), "Processing");
  EXPECT_EQ(job_text("status", "s2"), "PENDING");
  EXPECT_EQ(job_text("attempts", "s2"), "0");
  EXPECT_EQ(job_text("job_type", "s2"), "merge");
  EXPECT_EQ(job_text("created_at", "s2"), now);
  EXPECT_EQ(job_text("updated_at", "s2"), now);
  EXPECT_EQ(job_text("length(id)", "s2"), "36");
  EXPECT_EQ(
      count_rows(pool(), "SELECT count(*) FROM audit_events WHERE created_at = '" + now + "'"), 1);
}

TEST_F(RetryProcessingTest, RefusedWithNothingChanged) {
  const fs::path outside = app_.data_root() / "cam1.mkv";
  write_file(outside, "mkv");
  fs::create_directories(app_.temp_root() / "folder" / "cam1.mkv");
  // Shared by the cases that must be refused for their status or id, so that a missing file cannot
  // be the reason.
  const std::string good = camera_file("x", "cam1.mkv");
  struct Case {
    const char* name;
    HistoryRow row;
    std::string id;
  };
  const std::vector<Case> cases = {
      {"completed", {.id = "c1", .status = "Completed", .camera1_source_path = good}, "c1"},
      {"processing", {.id = "c2", .status = "Processing", .camera1_source_path = good}, "c2"},
      {"recording", {.id = "c3", .status = "Recording", .camera1_source_path = good}, "c3"},
      {"cancelled", {.id = "c4", .status = "Cancelled", .camera1_source_path = good}, "c4"},
      {"no camera paths", {.id = "c5", .status = "ProcessingFailed"}, "c5"},
      {"a file outside the temporary root",
       {.id = "c6", .status = "Interrupted", .camera1_source_path = outside.string()},
       "c6"},
      {"a folder",
       {.id = "c7",
        .status = "Interrupted",
        .camera1_source_path = (app_.temp_root() / "folder" / "cam1.mkv").string()},
       "c7"},
      {"files gone",
       {.id = "c8",
        .status = "ProcessingFailed",
        .camera1_source_path = (app_.temp_root() / "c8" / "cam1.mkv").string(),
        .camera2_source_path = (app_.temp_root() / "c8" / "cam2.mkv").string()},
       "c8"},
      {"an unknown id", {.id = "c9", .status = "Interrupted", .camera1_source_path = good}, "c10"},
      {"an id with blanks",
       {.id = "c11", .status = "Interrupted", .camera1_source_path = good},
       " c11"},
      {"an empty id", {.id = "c12", .status = "Interrupted", .camera1_source_path = good}, ""},
  };
  auto lock = hold_merges();
  // The last three cases ask for an id other than the inserted one. " c11" shows that ids are not
  // trimmed before the lookup.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    insert(c.row);
    auto refused = commands::retry_processing(state(), c.id);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Phiên này chưa thể thử xử lý lại.");
    // Looks at the inserted row, not the requested id, so a lookup that matched too loosely would
    // show up here. The "1" is the updated_at that insert() writes.
    EXPECT_EQ(text_column(pool(), SESSION_STATUS, c.row.id), c.row.status);
    EXPECT_EQ(text_column(pool(), SESSION_UPDATED, c.row.id), "1");
  }
  // Counted once after the loop, so a stray row from any of the cases is caught.
  EXPECT_EQ(count_rows(pool(), "SELECT count(*) FROM processing_jobs"), 0);
  EXPECT_EQ(count_rows(pool(), "SELECT count(*) FROM audit_events"), 0);
}

TEST_F(RetryProcessingTest, AFailedAuditRowRollsEverythingBack) {
  insert({.id = "s3",
          .status = "ProcessingFailed",
          .camera1_source_path = camera_file("s3", "cam1.mkv"),
          .error_code = "FFMPEG_FAILED"});
  // Set up after the session is inserted and before the retry, whose audit insert then aborts.
  break_audit_trail(pool());
  auto lock = hold_merges();
  auto refused = commands::retry_processing(state(), "s3");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), application::STORAGE_FAILURE_TEXT);
  EXPECT_EQ(text_column(pool(), SESSION_STATUS, "s3"), "ProcessingFailed");
  // A successful retry clears error_code, so finding the old code again shows that the session
  // update was undone too.
  EXPECT_EQ(text_column(pool(), SESSION_ERROR, "s3"), "FFMPEG_FAILED");
  EXPECT_EQ(count_rows(pool(), "SELECT count(*) FROM processing_jobs"), 0);
}

TEST_F(RetryProcessingTest, WaitsForAnotherWriterInsteadOfFailing) {
  insert(
      {.id = "s4", .status = "Interrupted", .camera1_source_path = camera_file("s4", "cam1.mkv")});
  auto lock = hold_merges();
  // Another connection holds the write lock for a moment.
  auto writer = pool().acquire();
  ASSERT_TRUE(writer.has_value());
  ASSERT_TRUE(
      (*writer)->execute_batch("BEGIN IMMEDIATE; UPDATE employees SET full_name = 'x' "
                               "WHERE employee_code = 'NV01';"));
  // The retry below blocks this thread while it waits for the write lock, so the commit has to
  // come from another one, started beforehand.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    (void)(*writer)->execute_batch("COMMIT;");
  });
  auto retried = commands::retry_processing(state(), "s4");
  // Joined before any check, because the thread uses `writer` by reference and destroying a thread
  // that is still joinable ends the program.
  release.join();
  EXPECT_TRUE(retried.has_value()) << retried.error();
  EXPECT_EQ(text_column(pool(), SESSION_STATUS, "s4"), "Processing");
}

TEST_F(RetryProcessingTest, ForManagersAndAdministratorsOnly) {
  insert(
      {.id = "s5", .status = "Interrupted", .camera1_source_path = camera_file("s5", "cam1.mkv")});
  auto lock = hold_merges();
  // The packer goes first: the refusal leaves the session Interrupted, so the administrator's call
  // finds it still open to a retry.
  sign_in("NV01");
  EXPECT_EQ(commands::retry_processing(state(), "s5").error(), "UNAUTHORIZED");
  EXPECT_EQ(text_column(pool(), SESSION_STATUS, "s5"), "Interrupted");
  sign_in("AD01");
  EXPECT_TRUE(commands::retry_processing(state(), "s5").has_value());
}

}  // namespace
}  // namespace lumetra::testing
