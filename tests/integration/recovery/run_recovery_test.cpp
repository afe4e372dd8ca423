/*
 * Runs the recovery command against a started application and its database. The fixture seeds
 * employees, sessions and a job, each test signs someone in on the shared state, and run_recovery
 * then returns either a report or an error text. The tests compare that result with the session,
 * job and audit rows. The signed-in employee stays in the state until another signs in, so the
 * order of callers within a test matters.
 */
#include <gtest/gtest.h>

#include "commands/recovery.h"
#include "support/state_fixture.h"

namespace lumetra::commands {
namespace {

using testing::count_rows;
using testing::insert_employee;
using testing::insert_job;
using testing::insert_session;
using testing::text_column;

class RunRecovery : public ::testing::Test {
 protected:
  // The RUNNING job belongs to the completed session, not to the recording one, so a change to it
  // could not be a side effect of interrupting s-rec.
  void SetUp() override {
    insert_employee(pool(), "QL01", "manager");
    insert_employee(pool(), "AD01", "admin");
    insert_employee(pool(), "NV01", "packer");
    insert_session(pool(), {.id = "s-rec", .status = "Recording"});
    insert_session(pool(), {.id = "s-done", .status = "Completed", .workstation_code = "BAN02"});
    insert_job(pool(), {.id = "j-running", .session_id = "s-done", .status = "RUNNING"});
  }
  const db::Pool& pool() { return app_.state().pool; }
  std::int64_t audit_rows() { return count_rows(pool(), "SELECT count(*) FROM audit_events"); }
  std::string status(const std::string& id) {
    return text_column(pool(), "SELECT status FROM packing_sessions WHERE id = ?", id);
  }
  testing::StartedApp app_;
};

// The signed-out case has to come first: nothing here signs an employee out again, so after NV01
// the state would no longer be signed out.
TEST_F(RunRecovery, RefusesTheSignedOutAndPackers) {
  for (std::optional<std::string> caller :
       {std::optional<std::string>(), std::optional<std::string>("NV01")}) {
    SCOPED_TRACE(caller.value_or("signed out"));
    if (caller) app_.state().signed_in_employee->sign_in(*caller);
    auto report = run_recovery(app_.state());
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error(), "UNAUTHORIZED");
    EXPECT_EQ(status("s-rec"), "Recording");
    EXPECT_EQ(audit_rows(), 0);
  }
}

TEST_F(RunRecovery, AManagerGetsTheReportAndAnAuditRecord) {
  app_.state().signed_in_employee->sign_in("QL01");
  auto report = run_recovery(app_.state());
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(report->interrupted_sessions, 1u);
  EXPECT_EQ(report->requeued_jobs, 0u);
  EXPECT_EQ(report->recovered_files, 0u);
  EXPECT_EQ(status("s-rec"), "Interrupted");
  // The requeue of every RUNNING job belongs to the start-up only.
  EXPECT_EQ(text_column(pool(), "SELECT status FROM processing_jobs WHERE id = ?", "j-running"),
            "RUNNING");
  EXPECT_EQ(count_rows(pool(),
                       "SELECT count(*) FROM audit_events WHERE actor_employee_code = "
                       "'QL01' AND action = 'RECOVERY_RUN' AND entity_type = 'recovery' "
                       "AND entity_id IS NULL AND details_json IS NULL"),
            1);

  // Nothing happened in between: the second run finds nothing.
  app_.state().signed_in_employee->sign_in("AD01");
  // An admin may run it too. All counts are zero, yet the audit total rises from 1 to 2, because a
  // successful run is recorded even when it changed nothing.
  auto again = run_recovery(app_.state());
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(again->interrupted_sessions, 0u);
  EXPECT_EQ(again->requeued_jobs, 0u);
  EXPECT_EQ(again->recovered_files, 0u);
  EXPECT_EQ(audit_rows(), 2);
}

TEST_F(RunRecovery, AFailedRecoveryGivesTheStorageTextAndNoAuditRecord) {
  app_.state().signed_in_employee->sign_in("QL01");
  // With the table renamed, statements on processing_jobs fail while packing_sessions and
  // audit_events still work.
  ASSERT_TRUE(pool().execute("ALTER TABLE processing_jobs RENAME TO jobs_elsewhere"));
  auto report = run_recovery(app_.state());
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error(), "Không thể hoàn thành thao tác lưu trữ.");
  EXPECT_EQ(audit_rows(), 0);
  // What ran before the failure stays done.
  EXPECT_EQ(status("s-rec"), "Interrupted");
}

}  // namespace
}  // namespace lumetra::commands
