/*
 * Completes merged sessions in a real database and reads the rows back to see what was stored.
 * Each test inserts a session, and a job where one is wanted, then passes their ids with a path, a
 * duration and a size to complete_merged_session. The session has to be Processing for the call to
 * succeed, while the job row may be absent. The fixture's app supplies the one pool through which
 * rows are both written and read.
 */
#include "application/merge/completion.h"

#include <gtest/gtest.h>

#include "support/state_fixture.h"

namespace lumetra::application {
namespace {

using testing::insert_job;
using testing::insert_session;
using testing::optional_text_column;
using testing::text_column;

records::MergeJob job_of(const std::string& job_id, const std::string& session_id) {
  records::MergeJob job;
  job.id = job_id;
  job.session_id = session_id;
  return job;
}

class MergeCompletion : public ::testing::Test {
 protected:
  const db::Pool& pool() { return app_.state().pool; }
  std::string session(const std::string& column, const std::string& id = "s1") {
    // A placeholder can bind a value but not a column name, so the name is joined into the query.
    // The cast lets number columns be compared as text, and a NULL reads as "<NULL>".
    return text_column(
        pool(), "SELECT CAST(" + column + " AS TEXT) FROM packing_sessions WHERE id = ?", id);
  }
  std::string job(const std::string& column, const std::string& id = "j1") {
    return text_column(pool(),
                       "SELECT CAST(" + column + " AS TEXT) FROM processing_jobs WHERE id = ?", id);
  }
  // Each test gets a new fixture and with it a new app, so s1 and j1 can be used again.
  testing::StartedApp app_;
};

TEST_F(MergeCompletion, CompletesTheSessionAndTheJobAndClearsEarlierErrors) {
  insert_session(pool(), {.id = "s1", .status = "Processing"});
  // Leaves the traces of a failed first attempt, so the NULLs expected below show that completion
  // cleared them.
  ASSERT_TRUE(
      pool().execute("UPDATE packing_sessions SET error_code = 'MERGE_FAILED', "
                     "error_message = 'first attempt failed' WHERE id = 's1'"));
  insert_job(pool(), {.id = "j1",
                      .session_id = "s1",
                      .status = "RUNNING",
                      .attempts = 1,
                      .started_at = "1700000100",
                      .error_code = "MERGE_FAILED"});

  auto done =
      complete_merged_session(pool(), "/videos/a b/x.mp4", 12345, 1048576, job_of("j1", "s1"));
  ASSERT_TRUE(done.has_value()) << done.error().message;

  EXPECT_EQ(session("status"), "Completed");
  EXPECT_EQ(session("final_video_path"), "/videos/a b/x.mp4");
  EXPECT_EQ(session("duration_ms"), "12345");
  EXPECT_EQ(session("file_size_bytes"), "1048576");
  EXPECT_EQ(session("error_code"), "<NULL>");
  EXPECT_EQ(session("error_message"), "<NULL>");
  EXPECT_NE(session("updated_at"), "1700000000");
  EXPECT_EQ(job("status"), "SUCCEEDED");
  // Completion keeps the count and the start time of the run that produced the video.
  EXPECT_EQ(job("attempts"), "1");
  EXPECT_EQ(job("started_at"), "1700000100");
  EXPECT_EQ(job("error_code"), "<NULL>");
  EXPECT_NE(job("finished_at"), "<NULL>");
}

TEST_F(MergeCompletion, RefusesASessionThatIsNoLongerProcessing) {
  for (const char* status : {"Completed", "ProcessingFailed", "Interrupted"}) {
    SCOPED_TRACE(status);
    // Ids are built from the status, such as s-Completed and j-s-Completed, so the three rounds do
    // not collide in one database.
    std::string id = std::string("s-") + status;
    insert_session(pool(), {.id = id, .status = status});
    insert_job(pool(), {.id = "j-" + id, .session_id = id, .status = "RUNNING"});

    auto done = complete_merged_session(pool(), "/videos/x.mp4", 1, 1, job_of("j-" + id, id));
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message, "session completion update did not affect one row");
    EXPECT_EQ(session("status", id), status);
    EXPECT_EQ(session("final_video_path", id), "<NULL>");
    // The job must not be SUCCEEDED while its session was refused: both change together or neither
    // does.
    EXPECT_EQ(job("status", "j-" + id), "RUNNING");
  }
}

// Only the session's update has to hit a row; an unknown job id does not hold the session back in
// Processing.
TEST_F(MergeCompletion, AMissingJobRowIsNoError) {
  insert_session(pool(), {.id = "s1", .status = "Processing"});
  auto done = complete_merged_session(pool(), "/videos/x.mp4", 1, 1, job_of("no-such-job", "s1"));
  ASSERT_TRUE(done.has_value()) << done.error().message;
  EXPECT_EQ(session("status"), "Completed");
}

}  // namespace
}  // namespace lumetra::application
