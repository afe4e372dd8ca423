// The status moves checked against the table in docs/recording.md: the
// program's own table, a whole recording watched move by move, and moves from
// a status they do not leave from, which must change nothing.

#include "support/status_moves.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>

#include "application/lifecycle/merge_moves.h"
#include "application/lifecycle/moves.h"
#include "application/lifecycle/session_moves.h"
#include "commands/recording.h"
#include "flow_fixture.h"
#include "infrastructure/db/transaction.h"
#include "support/manual_clock.h"
#include "support/wait.h"

namespace lumetra::testing {
namespace {

namespace lifecycle = application::lifecycle;
using namespace std::chrono_literals;

// Gives one line per move in the set's own order, so the two texts printed by a failed comparison
// can be read side by side.
std::string describe(const std::set<DocumentedMove>& moves) {
  std::string text;
  for (const DocumentedMove& move : moves) {
    text += move.name + " (" + move.column + "): " + move.from + " -> " + move.to + "\n";
  }
  return text;
}

TEST(StatusMoves, TheProgramMakesExactlyTheMovesTheDocumentLists) {
  const std::set<DocumentedMove> documented = documented_moves();
  // Two empty sets would compare as equal, so a document that yields no moves has to stop the test
  // here.
  ASSERT_FALSE(documented.empty());
  const std::set<DocumentedMove> programmed = programmed_moves();
  EXPECT_EQ(programmed, documented) << "programmed:\n"
                                    << describe(programmed) << "documented:\n"
                                    << describe(documented);
}

// Every move made while it lives, in order, as "name (column): from -> to".
class MoveLog {
 public:
  // The callback captures this, so a log has to stay at the address where it was built for as long
  // as it observes.
  MoveLog()
      : observed_([this](const lifecycle::ObservedMove& move) {
          // The merge run started by a stop goes on while the test waits, so a move can be
          // reported while moves() is reading.
          std::lock_guard held(mutex_);
          // Joins the parts into a string of its own, so the entry does not depend on the move
          // after the callback returns.
          moves_.push_back(std::string(move.name) + " (" +
                           std::string(lifecycle::subject_text(move.subject)) +
                           "): " + std::string(move.from) + " -> " + std::string(move.to));
        }) {}
  // Hands out a copy made under the lock; moves reported later do not change a list already taken.
  std::vector<std::string> moves() const {
    std::lock_guard held(mutex_);
    return moves_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> moves_;
  // Has to stay the last member. Members are built in order and destroyed in reverse, so the
  // callback can run only while the mutex and the list exist.
  lifecycle::ObservedMoves observed_;
};

class RecordingMoves : public RecordingFlow {};

TEST_F(RecordingMoves, ARecordingMakesItsMovesInOrderAtTheClocksTimes) {
  configure({{.code = "BAN01", .camera1 = usb_camera("Test Cam A")}});
  // Recording and processing share one clock that the test alone advances, so the stored times can
  // be compared exactly instead of within a range.
  auto clock = std::make_shared<ManualClock>(1'700'000'000);
  state().recording.clock = clock;
  state().processing.clock = clock;
  // Observes from before the start; otherwise the first move, from (new) to Starting, would be
  // missing from the list.
  MoveLog log;

  auto started = commands::start_recording(state(), events, request("req-moves"));
  ASSERT_TRUE(started.has_value()) << started.error().message;
  ASSERT_TRUE(cameras_recorded(started->id));
  // Moves on only after the start has been stored: started_at keeps 1700000000, and whatever is
  // stamped from here on reads 1700000000 + 75 = 1700000075.
  clock->advance(75);
  auto stopped = commands::stop_recording(state(), events, {started->id});
  ASSERT_TRUE(stopped.has_value()) << stopped.error().message;
  // The merge run that the stop started reports last; it must end in the test.
  wait_until([&] { return events.messages_for(started->id).size() >= 3; },
             LOADED_MACHINE_LIMIT, 200ms);
  ASSERT_EQ(status_of(started->id), "Completed");

  // The whole list is compared, so an extra, missing or swapped move fails. The session reaches
  // Processing before its job appears as PENDING, and at the end it is Completed before the job is
  // SUCCEEDED.
  EXPECT_EQ(log.moves(), (std::vector<std::string>{
                             "start (session): (new) -> Starting",
                             "to Recording (session): Starting -> Recording",
                             "to Stopping (session): Recording -> Stopping",
                             "queue merge (session): Stopping -> Processing",
                             "queue merge (job): (new) -> PENDING",
                             "claim (job): PENDING -> RUNNING",
                             "complete (session): Processing -> Completed",
                             "complete (job): RUNNING -> SUCCEEDED",
                         }));
  const db::Pool& pool = state().pool;
  const std::string& id = started->id;
  EXPECT_EQ(text_column(pool, "SELECT started_at FROM packing_sessions WHERE id = ?", id),
            "1700000000");
  EXPECT_EQ(text_column(pool, "SELECT ended_at FROM packing_sessions WHERE id = ?", id),
            "1700000075");
  // Equals the session's end although the merge ran after it, because the clock stood still in
  // between.
  EXPECT_EQ(text_column(pool, "SELECT finished_at FROM processing_jobs WHERE session_id = ?", id),
            "1700000075");
}

// The columns a move may write, as one text, to see that a refused move
// wrote none of them.
std::string session_row(const db::Pool& pool, const std::string& id) {
  // In SQL, joining NULL to a text gives NULL, so each column that may be empty goes through
  // coalesce; without it one NULL would blank the whole text and hide changes in the others. The
  // job count shows a job that a refused move queued anyway.
  return text_column(pool,
                     "SELECT status || '|' || storage_status || '|' || coalesce(error_code, '') || "
                     "'|' || coalesce(ended_at, '') || '|' || updated_at || '|' || "
                     "(SELECT count(*) FROM processing_jobs WHERE session_id = s.id) "
                     "FROM packing_sessions s WHERE id = ?",
                     id);
}

std::string job_row(const db::Pool& pool, const std::string& id) {
  // updated_at is part of the text, so a write that puts back the same status still shows.
  return text_column(pool,
                     "SELECT status || '|' || attempts || '|' || coalesce(started_at, '') || '|' "
                     "|| coalesce(finished_at, '') || '|' || updated_at FROM processing_jobs "
                     "WHERE id = ?",
                     id);
}

// Only the two ids are filled in and the other fields keep their defaults; a case that needs more,
// such as the attempts of "fail merge", sets it itself.
records::MergeJob merge_job(const std::string& job_id, const std::string& session_id) {
  records::MergeJob job;
  job.id = job_id;
  job.session_id = session_id;
  return job;
}

TEST(StatusMoves, AMoveFromAStatusItDoesNotLeaveFromChangesNothing) {
  StartedApp app;
  const db::Pool& pool = app.state().pool;
  // Far from the 1700000000 range used elsewhere, so a time written by a refused move stands out
  // in the row texts.
  ManualClock clock(1'800'000'000);

  struct Case {
    std::string name;
    std::string session_status;
    std::string job_status;  // empty: the session has no job
    // Whether the move says it moved anything.
    std::function<bool(db::Connection&, const std::string& session, const std::string& job)> move;
  };
  // Each case starts in a status that its move does not leave from. "claim", for example, takes a
  // PENDING job, so its case offers one that is already RUNNING.
  const std::vector<Case> cases = {
      {"to Recording", "Recording", "",
       [&](auto& c, auto& s, auto&) { return *lifecycle::mark_recording(c, clock, s); }},
      {"start failed", "Recording", "",
       [&](auto& c, auto& s, auto&) { return *lifecycle::mark_start_failed(c, clock, s); }},
      {"to Stopping", "Stopping", "",
       [&](auto& c, auto& s, auto&) { return *lifecycle::mark_stopping(c, clock, s); }},
      {"queue merge", "Recording", "",
       [&](auto& c, auto& s, auto&) { return *lifecycle::queue_merge(c, clock, s); }},
      {"interrupt stop", "Recording", "",
       [&](auto& c, auto& s, auto&) {
         return *lifecycle::interrupt_stop(c, clock, s, "FFPROBE_FAILED", "x");
       }},
      {"interrupt", "Processing", "",
       [&](auto& c, auto& s, auto&) { return *lifecycle::interrupt_active(c, clock, s) > 0; }},
      {"retry", "Completed", "SUCCEEDED",
       [&](auto& c, auto& s, auto&) { return *lifecycle::retry_session(c, clock, s); }},
      {"complete", "Interrupted", "RUNNING",
       [&](auto& c, auto& s, auto& j) {
         // A refused completion comes back as an error and not as false, so having a value is what
         // counts as moved here.
         return lifecycle::complete_session(c, clock, merge_job(j, s), "/v.mp4", 1, 1).has_value();
       }},
      {"claim", "Processing", "RUNNING",
       [&](auto& c, auto&, auto& j) { return *lifecycle::claim_job(c, clock, j); }},
      {"unclaim", "Processing", "PENDING",
       [&](auto& c, auto&, auto& j) { return *lifecycle::unclaim_job(c, clock, j); }},
      // Says nothing about what it moved: the row and the observer tell.
      {"fail merge", "Completed", "SUCCEEDED",
       [&](auto& c, auto& s, auto& j) {
         auto job = merge_job(j, s);
         job.attempts = 1;
         // The call succeeds even when there is nothing to move, so success cannot be the sign of
         // a move in this case.
         EXPECT_TRUE(lifecycle::record_failed_attempt(c, clock, job, "MERGE_FAILED", 2));
         return false;
       }},
      {"requeue", "Processing", "SUCCEEDED",
       [&](auto& c, auto& s, auto&) { return *lifecycle::requeue_session_jobs(c, clock, s) > 0; }},
      {"mark deleted", "Completed", "",
       [&](auto& c, auto& s, auto&) { return *lifecycle::mark_video_deleted(c, clock, s); }},
  };

  int n = 0;
  for (const Case& c : cases) {
    // All cases share one database, so each gets its own ids and workstation: the third uses s3,
    // j3 and W3. A workstation of its own keeps the sessions left in Recording or Stopping from
    // clashing.
    const std::string session = "s" + std::to_string(++n);
    const std::string job = "j" + std::to_string(n);
    insert_session(
        pool,
        {.id = session, .status = c.session_status, .workstation_code = "W" + std::to_string(n)});
    if (!c.job_status.empty()) {
      insert_job(pool, {.id = job, .session_id = session, .status = c.job_status});
    }
    // This preparing move is made before the rows are read and before the log exists, so it does
    // not count as a change by the case. The lease ends with the block, ahead of the transaction.
    if (c.name == "mark deleted") {
      // Missing is where a video already found gone stays.
      auto lease = pool.acquire();
      ASSERT_TRUE(lease.has_value());
      ASSERT_EQ(*lifecycle::mark_video_missing(**lease, clock, session), 1);
    }
    // Taken after all preparation, so any later difference comes from the move under test.
    const std::string session_before = session_row(pool, session);
    const std::string job_before = c.job_status.empty() ? "" : job_row(pool, job);

    // A new log for each case, so one case's moves cannot be blamed on the next.
    MoveLog log;
    auto transaction = db::Transaction::begin(pool);
    ASSERT_TRUE(transaction.has_value());
    EXPECT_FALSE(c.move(transaction->connection(), session, job)) << c.name;
    // What the move reported, before its caller's commit.
    std::vector<std::string> reported = log.moves();
    // Commits although the move was refused: a write it made by mistake becomes permanent and
    // shows in the rows read below, where a rollback would hide it.
    ASSERT_TRUE(transaction->commit().has_value());

    EXPECT_EQ(session_row(pool, session), session_before) << c.name;
    if (!c.job_status.empty()) {
      EXPECT_EQ(job_row(pool, job), job_before) << c.name;
    }
    // The message is built only when the expectation fails, so front() is not reached while the
    // list is empty.
    EXPECT_TRUE(reported.empty()) << c.name << ": " << reported.front();
  }
}

}  // namespace
}  // namespace lumetra::testing
