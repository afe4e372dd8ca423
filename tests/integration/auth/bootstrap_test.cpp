/*
 * Runs first-administrator set-up, the readiness query and log-out against an AuthDatabase built
 * anew in each test. Set-up is judged both by the value it returns and by what it leaves behind:
 * the row in employees and the code held by the slot. A refused set-up must add no row and leave
 * the slot as it was. Log-out is checked together with login_employee, because the slot and the
 * counted failures are separate objects and emptying one must not reset the other.
 */
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "application/auth/sign_in.h"
#include "auth_db_fixture.h"

namespace lumetra::application {
namespace {

using testing::AuthDatabase;

TEST(CreateFirstAdmin, CreatesAndSignsInTheFirstAdministrator) {
  AuthDatabase db;
  state::SignedInEmployeeSlot slot;
  ASSERT_TRUE(get_bootstrap_status(db.pool()));
  EXPECT_FALSE(get_bootstrap_status(db.pool())->admin_ready);

  // One call covers the clean-up of all three fields: " admin\t" is trimmed and upper-cased to
  // ADMIN, the name also loses its trailing no-break space, and " 1 " is hashed as "1". A
  // one-character PIN passes here, although save_employee refuses "123".
  auto admin = create_first_admin(db.pool(), slot, {" admin\t", "  Tran Thi B \u00A0", " 1 "});
  ASSERT_TRUE(admin) << auth_error_message(admin.error());
  EXPECT_EQ(admin->employee_code, "ADMIN");
  EXPECT_EQ(admin->full_name, "Tran Thi B");
  EXPECT_EQ(admin->role, records::EmployeeRole::Admin);
  EXPECT_EQ(slot.current(), "ADMIN");
  EXPECT_TRUE(get_bootstrap_status(db.pool())->admin_ready);

  struct Stored {
    std::string id, code, name, hash, role, created_at;
    std::int64_t active;
  };
  auto row = db.pool().query_one(
      "SELECT id, employee_code, full_name, pin_hash, role, is_active, created_at FROM employees",
      {}, [](const db::Row& r) -> db::Result<Stored> {
        // Column 6 is read before column 5 because aggregate initialisation follows the member
        // order of Stored, where created_at precedes active.
        return Stored{r.text(0).value(), r.text(1).value(), r.text(2).value(), r.text(3).value(),
                      r.text(4).value(), r.text(6).value(), r.int64(5).value()};
      });
  ASSERT_TRUE(row);
  // A UUID in text form has 36 characters. Index 14 starts its third group (8 + 1 + 4 + 1) and
  // holds the version digit.
  EXPECT_EQ(row->id.size(), 36u);
  EXPECT_EQ(row->id[14], '4');
  EXPECT_EQ(row->code, "ADMIN");
  EXPECT_EQ(row->name, "Tran Thi B");
  EXPECT_EQ(row->role, "admin");
  EXPECT_EQ(row->active, 1);
  EXPECT_EQ(row->hash.size(), 97u);
  EXPECT_TRUE(verify_pin("1", row->hash));
  // The digits-only check below would also pass on an empty string, since find_first_not_of
  // returns npos there, so emptiness is ruled out first.
  EXPECT_FALSE(row->created_at.empty());
  EXPECT_EQ(row->created_at.find_first_not_of("0123456789"), std::string::npos);
}

TEST(CreateFirstAdmin, RefusesBlankFieldsAndASecondAdministrator) {
  struct Case {
    records::CreateFirstAdminRequest request;
    AuthError expected;
  };
  AuthDatabase db;
  state::SignedInEmployeeSlot slot;
  // Each case blanks a single field and keeps the other two filled, so a refusal points to that
  // field. The ideographic space U+3000 counts as blank too.
  const std::vector<Case> blanks = {
      {{" ", "Name", "1234"}, AuthError::ValidationFailed},
      {{"AD", " \u3000 ", "1234"}, AuthError::ValidationFailed},
      {{"AD", "Name", "\t"}, AuthError::ValidationFailed},
  };
  for (const auto& c : blanks) {
    auto result = create_first_admin(db.pool(), slot, c.request);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.expected);
  }
  EXPECT_EQ(db.count("SELECT count(*) FROM employees"), 0);

  ASSERT_TRUE(create_first_admin(db.pool(), slot, {"AD1", "First", "p!n"}));
  // A code that differs from both AD1 and AD2 reveals a refused call that writes to the slot or
  // clears it.
  slot.sign_in("SOMEONE");
  auto second = create_first_admin(db.pool(), slot, {"AD2", "Second", "1234"});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), AuthError::BootstrapAlreadyComplete);
  EXPECT_EQ(slot.current(), "SOMEONE");
  EXPECT_EQ(db.count("SELECT count(*) FROM employees"), 1);
}

TEST(CreateFirstAdmin, AnyEmployeeRowCompletesTheBootstrap) {
  AuthDatabase db;
  // This row is neither an administrator nor active, yet admin_ready becomes true and set-up is
  // refused: the existence of a row decides, not its role or state.
  db.add_employee("P01", "packer", false);
  state::SignedInEmployeeSlot slot;
  EXPECT_TRUE(get_bootstrap_status(db.pool())->admin_ready);
  auto result = create_first_admin(db.pool(), slot, {"AD", "Admin", "1234"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), AuthError::BootstrapAlreadyComplete);
  EXPECT_FALSE(slot.current());
}

TEST(CreateFirstAdmin, RacingSetUpsCreateExactlyOneAdministrator) {
  AuthDatabase db;
  state::SignedInEmployeeSlot slot;
  constexpr int RACERS = 6;
  // Each thread writes its own element, so no lock is needed. The initial Storage value is not an
  // accepted outcome below, so an element left unwritten fails the test.
  std::vector<std::expected<records::SignedInEmployee, AuthError>> results(
      RACERS, std::unexpected(AuthError::Storage));
  std::latch start(RACERS);
  {
    // The vector is destroyed at the end of this block and each jthread joins in its destructor,
    // so results is read only after the calls have finished.
    std::vector<std::jthread> threads;
    for (int i = 0; i < RACERS; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        results[i] =
            create_first_admin(db.pool(), slot, {"AD" + std::to_string(i), "Admin", "1234"});
      });
    }
  }
  int created = 0;
  for (const auto& result : results) {
    if (result) {
      ++created;
      EXPECT_EQ(slot.current(), result->employee_code);
    } else {
      EXPECT_EQ(result.error(), AuthError::BootstrapAlreadyComplete);
    }
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(db.count("SELECT count(*) FROM employees"), 1);
}

TEST(BootstrapStatus, ADatabaseFailureIsAStorageError) {
  AuthDatabase db;
  db.break_employees_table();
  auto status = get_bootstrap_status(db.pool());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), AuthError::Storage);
  state::SignedInEmployeeSlot slot;
  auto created = create_first_admin(db.pool(), slot, {"AD", "Admin", "1234"});
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), AuthError::Storage);
}

TEST(LogoutEmployee, EmptiesTheSlotAndKeepsLockOuts) {
  AuthDatabase db;
  db.add_employee("A01", "packer", true, "1234");
  state::LoginAttempts attempts;
  state::SignedInEmployeeSlot slot;
  testing::ManualClock clock;
  const SignInParts parts{db.pool(), attempts, slot, clock.clock()};

  logout_employee(slot);  // nobody signed in: nothing to do, no failure
  EXPECT_FALSE(slot.current());

  ASSERT_TRUE(login_employee(parts, {"A01", "1234"}));
  // The clock is never advanced in this test, so the lock set by the fifth failure is still
  // running when the right PIN arrives after the log-out.
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(login_employee(parts, {"A01", "0000"}));
  logout_employee(slot);
  EXPECT_FALSE(slot.current());
  auto locked = login_employee(parts, {"A01", "1234"});
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error(), AuthError::PinInvalid);
  EXPECT_FALSE(slot.current());
}

}  // namespace
}  // namespace lumetra::application
