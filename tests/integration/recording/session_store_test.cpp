// The status machine and the session store on a real app.db.

#include "application/lifecycle/session_store.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

#include "support/state_fixture.h"

namespace lumetra::application {
namespace {

using records::RecordingError;
using testing::insert_session;
using testing::StartedApp;
using testing::text_column;
using S = SessionStatus;

std::string status_of(const db::Pool& pool, const std::string& id) {
  return text_column(pool, "SELECT status FROM packing_sessions WHERE id = ?", id);
}

TEST(SessionStatusMachine, AllowsExactlyTheListedMoves) {
  const std::map<S, std::set<S>> allowed = {
      {S::Draft, {S::Validating, S::Cancelled}},
      {S::Validating, {S::Ready, S::ValidationFailed, S::Cancelled}},
      {S::Ready, {S::Starting, S::Cancelled}},
      {S::Starting, {S::Recording, S::StartFailed, S::Interrupted}},
      {S::Recording, {S::Stopping, S::Interrupted, S::CameraError}},
      {S::Stopping, {S::Processing, S::Interrupted}},
      {S::Processing, {S::Completed, S::ProcessingFailed, S::Interrupted}},
  };
  for (S from : ALL_SESSION_STATUSES) {
    for (S to : ALL_SESSION_STATUSES) {
      auto row = allowed.find(from);
      bool expected = row != allowed.end() && row->second.contains(to);
      EXPECT_EQ(transition_allowed(from, to), expected)
          << session_status_text(from) << " -> " << session_status_text(to);
    }
  }
  std::set<std::string_view> active;
  for (S status : ALL_SESSION_STATUSES) {
    if (is_active_status(status)) active.insert(session_status_text(status));
  }
  EXPECT_EQ(active, (std::set<std::string_view>{"Starting", "Recording", "Stopping"}));
  EXPECT_EQ(session_status_text(S::ProcessingFailed), "ProcessingFailed");
}

class SessionStore : public ::testing::Test {
 protected:
  StartedApp app;
  const db::Pool& pool() { return app.state().pool; }
};

TEST_F(SessionStore, CompareAndSetChangesOnlyARowStillInItsExpectedStatus) {
  insert_session(pool(), {.id = "s-start", .status = "Starting"});
  insert_session(pool(), {.id = "s-taken", .status = "Interrupted", .workstation_code = "BAN02"});

  struct Case {
    std::string id;
    S from;
    S to;
    bool succeeds;
    std::string stored_after;
  };
  const std::vector<Case> cases = {
      {"s-start", S::Starting, S::Starting, false, "Starting"},      // refused pair
      {"s-start", S::Recording, S::Stopping, false, "Starting"},     // stored status differs
      {"s-taken", S::Starting, S::Recording, false, "Interrupted"},  // another writer won
      {"missing", S::Starting, S::Recording, false, "<none>"},
      {"s-start", S::Starting, S::Recording, true, "Recording"},
      {"s-start", S::Recording, S::Recording, false, "Recording"},
      {"s-start", S::Recording, S::Stopping, true, "Stopping"},
      {"s-start", S::Stopping, S::Recording, false, "Stopping"},
  };
  for (const Case& c : cases) {
    auto outcome = transition_session_status(pool(), c.id, c.from, c.to);
    if (c.succeeds) {
      EXPECT_TRUE(outcome.has_value()) << c.id;
    } else {
      ASSERT_FALSE(outcome.has_value()) << c.id;
      EXPECT_EQ(outcome.error(), RecordingError::Storage);
    }
    if (c.id != "missing") {
      EXPECT_EQ(status_of(pool(), c.id), c.stored_after) << c.id;
    }
  }
}

TEST_F(SessionStore, LoadersDecodeNullsAsAbsentAndAnUnknownIdAsNothing) {
  insert_session(pool(), {.id = "s1", .status = "Cancelled", .camera1_source_path = "/t/cam1.mkv"});

  auto by_id = load_session(pool(), "s1");
  ASSERT_TRUE(by_id.has_value());
  ASSERT_TRUE(by_id->has_value());
  const records::SessionRow& row = **by_id;
  EXPECT_EQ(row.status, "Cancelled");
  EXPECT_EQ(row.workstation_code, "BAN01");
  EXPECT_EQ(row.camera1_source_path, "/t/cam1.mkv");
  EXPECT_FALSE(row.camera2_source_path || row.order_code || row.error_code || row.final_video_path);

  auto by_request = find_session_by_request_id(pool(), "req-s1");
  ASSERT_TRUE(by_request.has_value() && by_request->has_value());
  EXPECT_EQ((*by_request)->id, "s1");

  for (auto result : {load_session(pool(), "nope"), find_session_by_request_id(pool(), "nope")}) {
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
  }
}

TEST_F(SessionStore, FailureWritesAreUnguarded) {
  insert_session(pool(), {.id = "rec", .status = "Recording"});
  mark_start_failed(pool(), "rec");
  mark_start_failed(pool(), "no-such-id");  // nothing to report
  EXPECT_EQ(status_of(pool(), "rec"), "StartFailed");
  EXPECT_EQ(text_column(pool(), "SELECT error_code FROM packing_sessions WHERE id = ?", "rec"),
            "FFMPEG_START_FAILED");
  EXPECT_EQ(text_column(pool(), "SELECT error_message FROM packing_sessions WHERE id = ?", "rec"),
            "<NULL>");

  fail_session(pool(), "rec", S::Interrupted, "FFPROBE_FAILED", "source validation failed");
  EXPECT_EQ(status_of(pool(), "rec"), "Interrupted");
  EXPECT_EQ(text_column(pool(), "SELECT error_message FROM packing_sessions WHERE id = ?", "rec"),
            "source validation failed");
}

TEST_F(SessionStore, CountsOnlyActiveSessionsOfTheWorkstation) {
  EXPECT_EQ(active_session_count_sql(),
            "SELECT count(*) FROM packing_sessions WHERE workstation_code = ? AND status IN "
            "('Starting', 'Recording', 'Stopping')");
  insert_session(pool(), {.id = "a", .status = "Stopping", .workstation_code = "W1"});
  insert_session(pool(), {.id = "b", .status = "Processing", .workstation_code = "W1"});
  insert_session(pool(), {.id = "c", .status = "Completed", .workstation_code = "W1"});
  insert_session(pool(), {.id = "d", .status = "Recording", .workstation_code = "W2"});
  auto count = pool().query_int64(active_session_count_sql(), {"W1"});
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(*count, 1);
}

}  // namespace
}  // namespace lumetra::application
