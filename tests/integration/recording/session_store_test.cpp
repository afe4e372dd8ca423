// The session store and the single-session moves on a real app.db.

#include "application/lifecycle/session_store.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "application/lifecycle/session_moves.h"
#include "support/state_fixture.h"

namespace lumetra::application {
namespace {

using records::RecordingError;
using testing::insert_session;
using testing::StartedApp;
using testing::text_column;
using S = SessionStatus;

// Checks the session status moves and the row loaders against the packing_sessions table of a
// started application. The store tests insert rows in chosen statuses, call the moves on a leased
// connection or the queries on the pool, and compare what is stored or returned. A move answers in
// two layers: the result says whether the database call worked, the bool inside whether a row was
// changed. A refused move is therefore a successful call that returns false and leaves the row as
// it was.
std::string status_of(const db::Pool& pool, const std::string& id) {
  return text_column(pool, "SELECT status FROM packing_sessions WHERE id = ?", id);
}

TEST(SessionStatusMachine, TheActiveStatusesAreTheThreeOfARecording) {
  std::set<std::string_view> active;
  // Walks the whole list of statuses, so one more status counted as active would fail the test as
  // surely as a missing one.
  for (S status : ALL_SESSION_STATUSES) {
    if (is_active_status(status)) active.insert(status_text(status));
  }
  EXPECT_EQ(active, (std::set<std::string_view>{"Starting", "Recording", "Stopping"}));
}

class SessionStore : public ::testing::Test {
 protected:
  // gtest builds the fixture anew for each test, so every test has its own started application;
  // pool() refers into it.
  StartedApp app;
  const db::Pool& pool() { return app.state().pool; }
};

TEST_F(SessionStore, AMoveChangesOnlyARowStillInAStatusItLeavesFrom) {
  insert_session(pool(), {.id = "s-start", .status = "Starting"});
  insert_session(pool(), {.id = "s-taken", .status = "Interrupted", .workstation_code = "BAN02"});

  using Move = db::Result<bool> (*)(db::Connection&, const base::Clock&, std::string_view);
  // The cases run in order on the same rows, so each starts from what the earlier ones stored:
  // s-start goes from Starting to Recording to Stopping, and a repeated mark_recording is refused
  // because the row has already left Starting.
  struct Case {
    std::string id;
    Move move;
    bool succeeds;
    std::string stored_after;
  };
  const std::vector<Case> cases = {
      {"s-start", lifecycle::mark_stopping, false, "Starting"},      // not from Starting
      {"s-taken", lifecycle::mark_recording, false, "Interrupted"},  // another writer won
      {"missing", lifecycle::mark_recording, false, "<none>"},
      {"s-start", lifecycle::mark_recording, true, "Recording"},
      {"s-start", lifecycle::mark_recording, false, "Recording"},
      {"s-start", lifecycle::mark_stopping, true, "Stopping"},
      {"s-start", lifecycle::mark_recording, false, "Stopping"},
  };
  auto lease = pool().acquire();
  ASSERT_TRUE(lease.has_value());
  for (const Case& c : cases) {
    auto outcome = c.move(**lease, base::system_clock(), c.id);
    ASSERT_TRUE(outcome.has_value()) << c.id;
    EXPECT_EQ(*outcome, c.succeeds) << c.id;
    // The id "missing" has no row, so there is no stored status to compare.
    if (c.id != "missing") {
      EXPECT_EQ(status_of(pool(), c.id), c.stored_after) << c.id;
    }
  }
}

TEST_F(SessionStore, LoadersDecodeNullsAsAbsentAndAnUnknownIdAsNothing) {
  insert_session(pool(), {.id = "s1", .status = "Cancelled", .camera1_source_path = "/t/cam1.mkv"});

  auto by_id = load_session(pool(), "s1");
  // The outer value says that the query worked, the inner one that a row was found.
  ASSERT_TRUE(by_id.has_value());
  ASSERT_TRUE(by_id->has_value());
  const records::SessionRow& row = **by_id;
  EXPECT_EQ(row.status, "Cancelled");
  EXPECT_EQ(row.workstation_code, "BAN01");
  EXPECT_EQ(row.camera1_source_path, "/t/cam1.mkv");
  // Each field counts as true when it holds a value, so one false result proves all four absent.
  EXPECT_FALSE(row.camera2_source_path || row.order_code || row.error_code || row.final_video_path);

  // The row was inserted without naming a request id; it is found under "req-" followed by its id.
  auto by_request = find_session_by_request_id(pool(), "req-s1");
  ASSERT_TRUE(by_request.has_value() && by_request->has_value());
  EXPECT_EQ((*by_request)->id, "s1");

  // An unknown key has to be a successful query with nothing in it, so callers can tell it from a
  // database error.
  for (auto result : {load_session(pool(), "nope"), find_session_by_request_id(pool(), "nope")}) {
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
  }
}

TEST_F(SessionStore, FailureWritesEndOnlyTheStatusTheyLeaveFrom) {
  insert_session(pool(), {.id = "starting", .status = "Starting"});
  // Both rows are in an active status, so they sit at different workstations, one active session
  // each.
  insert_session(pool(), {.id = "stopping", .status = "Stopping", .workstation_code = "BAN02"});
  auto lease = pool().acquire();
  ASSERT_TRUE(lease.has_value());
  const base::Clock& clock = base::system_clock();

  // The refusals come first, one for a row in another status and one for an id without a row; the
  // accepted call after them shows that they left "starting" untouched.
  EXPECT_EQ(lifecycle::mark_start_failed(**lease, clock, "stopping"), false);
  EXPECT_EQ(lifecycle::mark_start_failed(**lease, clock, "no-such-id"), false);
  EXPECT_EQ(lifecycle::mark_start_failed(**lease, clock, "starting"), true);
  EXPECT_EQ(status_of(pool(), "starting"), "StartFailed");
  EXPECT_EQ(text_column(pool(), "SELECT error_code FROM packing_sessions WHERE id = ?", "starting"),
            "FFMPEG_START_FAILED");
  // A failed start stores a code but no message; text_column gives a null column as "<NULL>".
  EXPECT_EQ(
      text_column(pool(), "SELECT error_message FROM packing_sessions WHERE id = ?", "starting"),
      "<NULL>");

  // By now this row is StartFailed, no longer Stopping, so the call is refused; the last check
  // confirms that its status stayed.
  EXPECT_EQ(lifecycle::interrupt_stop(**lease, clock, "starting", "FFPROBE_FAILED", "x"), false);
  EXPECT_EQ(lifecycle::interrupt_stop(**lease, clock, "stopping", "FFPROBE_FAILED",
                                      "source validation failed"),
            true);
  EXPECT_EQ(status_of(pool(), "stopping"), "Interrupted");
  EXPECT_EQ(
      text_column(pool(), "SELECT error_message FROM packing_sessions WHERE id = ?", "stopping"),
      "source validation failed");
  EXPECT_EQ(status_of(pool(), "starting"), "StartFailed");
}

TEST_F(SessionStore, CountsOnlyActiveSessionsOfTheWorkstation) {
  EXPECT_EQ(active_session_count_sql(),
            "SELECT count(*) FROM packing_sessions WHERE workstation_code = ? AND status IN "
            "('Starting', 'Recording', 'Stopping')");
  insert_session(pool(), {.id = "a", .status = "Stopping", .workstation_code = "W1"});
  insert_session(pool(), {.id = "b", .status = "Processing", .workstation_code = "W1"});
  insert_session(pool(), {.id = "c", .status = "Completed", .workstation_code = "W1"});
  insert_session(pool(), {.id = "d", .status = "Recording", .workstation_code = "W2"});
  // Of the four rows only "a" counts: "b" and "c" are at W1 but no longer active, and "d" is
  // active but at W2.
  auto count = pool().query_int64(active_session_count_sql(), {"W1"});
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(*count, 1);
}

}  // namespace
}  // namespace lumetra::application
