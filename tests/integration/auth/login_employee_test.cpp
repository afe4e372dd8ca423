/*
 * Drives login_employee with a hand-moved clock to pin down how wrong PINs are counted, how long a
 * code stays locked and what reaches the slot. The table test replays each scenario attempt by
 * attempt with its own LoginAttempts, while database, slot and clock carry over between scenarios.
 * The other tests go through login(), which uses the fixture's counters, and check that a locked
 * code is answered before the database is read and that a failed login leaves the signed-in
 * employee in place.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "application/auth/sign_in.h"
#include "auth_db_fixture.h"

namespace lumetra::application {
namespace {

using std::chrono::seconds;
using testing::AuthDatabase;
using testing::ManualClock;

enum class Outcome { SignedIn, PinInvalid, Unauthorized, Storage };

// Folds success and error into one value that a table can compare. Errors other than the two named
// come out as Storage.
Outcome outcome_of(const std::expected<records::SignedInEmployee, AuthError>& result) {
  if (result) return Outcome::SignedIn;
  switch (result.error()) {
    case AuthError::PinInvalid:
      return Outcome::PinInvalid;
    case AuthError::Unauthorized:
      return Outcome::Unauthorized;
    default:
      return Outcome::Storage;
  }
}

// One attempt: move the clock, try code and PIN, check the reply and the
// failures counted for the code afterwards.
struct Attempt {
  // Added to the clock before the attempt, so the values accumulate within a scenario.
  int advance_seconds;
  std::string code;
  std::string pin;
  Outcome expected;
  // The counter's current value, not the number of attempts made: it returns to 0 after a success
  // and restarts at 1 when a wrong PIN follows an expired lock.
  int failures_after;
};

struct Scenario {
  const char* name;
  std::vector<Attempt> attempts;
};

class LoginEmployeeTest : public ::testing::Test {
 protected:
  LoginEmployeeTest() {
    db_.add_employee("A01", "packer", true, "1234");
    db_.add_employee("IN01", "manager", false, "5678");
    // The last argument is stored as the hash itself, giving a row whose hash cannot be parsed.
    db_.add_employee("BAD01", "admin", true, "", "not a phc string");
    // A role outside the three can only come from outside the program.
    auto lease = db_.pool().acquire().value();
    lease->execute("PRAGMA ignore_check_constraints = ON").value();
    lease
        ->execute(
            "INSERT INTO employees (id, employee_code, full_name, pin_hash, role, is_active, "
            "created_at) VALUES ('odd', 'ODD01', 'Odd', ?, 'Admin', 1, '1')",
            {hash_pin("1234").value()})
        .value();
    // Restored before the connection goes back to the pool, or later users of it would write
    // without CHECK constraints.
    lease->execute("PRAGMA ignore_check_constraints = OFF").value();
  }

  std::expected<records::SignedInEmployee, AuthError> login(const std::string& code,
                                                            const std::string& pin) {
    return login_employee({db_.pool(), attempts_, slot_, clock_.clock()}, {code, pin});
  }
  // Counters are kept under the normalised code. Looking up the raw text would address a different
  // entry.
  int failures(const std::string& code) {
    return attempts_.entry_for(normalize_employee_code(code))->attempt.failures;
  }

  AuthDatabase db_;
  state::LoginAttempts attempts_;
  state::SignedInEmployeeSlot slot_;
  ManualClock clock_;
};

TEST_F(LoginEmployeeTest, FollowsTheLockOutTable) {
  // In the first scenario the fifth failure comes at second 4. The right PIN is refused at once
  // and again 59 seconds later, both times leaving the count at 5, and is accepted at exactly 60
  // seconds. In the second, a wrong PIN at that same moment gives 1, not 6. For the inactive IN01,
  // the right PIN is answered with Unauthorized and leaves the count at 4; one more wrong PIN
  // locks the code, after which even the right PIN gets PinInvalid.
  const std::vector<Scenario> scenarios = {
      {"the fifth wrong PIN locks for 60 s, even against the right PIN",
       {{0, "A01", "0000", Outcome::PinInvalid, 1},
        {1, "A01", "0000", Outcome::PinInvalid, 2},
        {1, "A01", "0000", Outcome::PinInvalid, 3},
        {1, "A01", "0000", Outcome::PinInvalid, 4},
        {1, "A01", "0000", Outcome::PinInvalid, 5},
        {0, "A01", "1234", Outcome::PinInvalid, 5},
        {59, "A01", "1234", Outcome::PinInvalid, 5},
        {1, "A01", "1234", Outcome::SignedIn, 0}}},
      {"after the lock has run out the code gets five fresh attempts",
       {{0, "A01", "0000", Outcome::PinInvalid, 1},
        {0, "A01", "0000", Outcome::PinInvalid, 2},
        {0, "A01", "0000", Outcome::PinInvalid, 3},
        {0, "A01", "0000", Outcome::PinInvalid, 4},
        {0, "A01", "0000", Outcome::PinInvalid, 5},
        {60, "A01", "0000", Outcome::PinInvalid, 1},
        {0, "A01", "0000", Outcome::PinInvalid, 2},
        {0, "A01", "0000", Outcome::PinInvalid, 3},
        {0, "A01", "0000", Outcome::PinInvalid, 4},
        {0, "A01", "1234", Outcome::SignedIn, 0}}},
      {"a success clears the counter",
       {{0, "A01", "0000", Outcome::PinInvalid, 1},
        {0, "A01", "0000", Outcome::PinInvalid, 2},
        {0, "A01", "0000", Outcome::PinInvalid, 3},
        {0, "A01", "0000", Outcome::PinInvalid, 4},
        {0, "A01", "1234", Outcome::SignedIn, 0},
        {0, "A01", "0000", Outcome::PinInvalid, 1},
        {0, "A01", "0000", Outcome::PinInvalid, 2},
        {0, "A01", "0000", Outcome::PinInvalid, 3},
        {0, "A01", "0000", Outcome::PinInvalid, 4},
        {0, "A01", "1234", Outcome::SignedIn, 0}}},
      {"inactive: the PIN is checked first; the right one neither counts nor clears",
       {{0, "IN01", "5678", Outcome::Unauthorized, 0},
        {0, "IN01", "0000", Outcome::PinInvalid, 1},
        {0, "IN01", "0000", Outcome::PinInvalid, 2},
        {0, "IN01", "0000", Outcome::PinInvalid, 3},
        {0, "IN01", "0000", Outcome::PinInvalid, 4},
        {0, "IN01", "5678", Outcome::Unauthorized, 4},
        {0, "IN01", "0000", Outcome::PinInvalid, 5},
        {0, "IN01", "5678", Outcome::PinInvalid, 5}}},
      {"an unknown code is counted and locked like any other",
       {{0, "ZZ99", "1234", Outcome::PinInvalid, 1},
        {0, "ZZ99", "1234", Outcome::PinInvalid, 2},
        {0, "ZZ99", "1234", Outcome::PinInvalid, 3},
        {0, "ZZ99", "1234", Outcome::PinInvalid, 4},
        {0, "ZZ99", "1234", Outcome::PinInvalid, 5},
        {30, "ZZ99", "1234", Outcome::PinInvalid, 5}}},
      {"codes differing in blanks or ASCII case share one counter; PINs are trimmed",
       {{0, " a01\t", "0000", Outcome::PinInvalid, 1},
        {0, "A01", "0000", Outcome::PinInvalid, 2},
        {0, "a01", "0000", Outcome::PinInvalid, 3},
        {0, "\u00A0a01\u3000", "\t1234 ", Outcome::SignedIn, 0}}},
      {"empty code or PIN is simply a wrong PIN",
       {{0, "", "", Outcome::PinInvalid, 1}, {0, "A01", "", Outcome::PinInvalid, 1}}},
      {"a damaged stored hash never matches and counts",
       {{0, "BAD01", "", Outcome::PinInvalid, 1},
        {0, "BAD01", "not a phc string", Outcome::PinInvalid, 2}}},
      {"a stored role outside the three is a storage error that changes nothing",
       {{0, "ODD01", "0000", Outcome::PinInvalid, 1}, {0, "ODD01", "1234", Outcome::Storage, 1}}},
  };
  for (const auto& scenario : scenarios) {
    state::LoginAttempts attempts;  // every scenario starts from a fresh process
    // The clock is not reset between scenarios. That does no harm, because the new attempts object
    // holds no lock from an earlier time.
    const SignInParts parts{db_.pool(), attempts, slot_, clock_.clock()};
    int index = 0;
    for (const auto& attempt : scenario.attempts) {
      clock_.advance(seconds(attempt.advance_seconds));
      auto result = login_employee(parts, {attempt.code, attempt.pin});
      EXPECT_EQ(outcome_of(result), attempt.expected) << scenario.name << " #" << index;
      const auto entry = attempts.entry_for(normalize_employee_code(attempt.code));
      EXPECT_EQ(entry->attempt.failures, attempt.failures_after) << scenario.name << " #" << index;
      ++index;
    }
  }
}

TEST_F(LoginEmployeeTest, ALockedCodeIsAnsweredWithoutReadingTheDatabase) {
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(login("A01", "0000"));
  db_.break_employees_table();
  // Locked: answered before any query, so the broken table goes unnoticed.
  EXPECT_EQ(outcome_of(login("A01", "1234")), Outcome::PinInvalid);
  // Exactly 60 seconds is already enough to end the lock, the same limit as in the table.
  clock_.advance(seconds(60));
  // The lock has run out: now the lookup runs and fails, and nothing is counted.
  EXPECT_EQ(outcome_of(login("A01", "1234")), Outcome::Storage);
  // Zero shows two things: the five old failures are gone with the expired lock, and the failed
  // lookup was not counted as a wrong PIN.
  EXPECT_EQ(failures("A01"), 0);
}

TEST_F(LoginEmployeeTest, SuccessReplacesTheSignedInEmployeeAndFailuresLeaveIt) {
  auto first = login(" a01 ", "1234");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->employee_code, "A01");
  EXPECT_EQ(first->full_name, "Nguyen Van A");
  EXPECT_EQ(first->role, records::EmployeeRole::Packer);
  EXPECT_EQ(slot_.current(), "A01");

  // Covers two kinds of failure, a wrong PIN and the right PIN of an inactive employee. Neither
  // may sign A01 out.
  EXPECT_FALSE(login("A01", "9999"));
  EXPECT_FALSE(login("IN01", "5678"));
  EXPECT_EQ(slot_.current(), "A01");

  db_.add_employee("M01", "manager", true, "abcd");
  // There is no log-out in between: a successful login simply replaces the code in the slot.
  auto second = login("m01", "abcd");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->role, records::EmployeeRole::Manager);
  EXPECT_EQ(slot_.current(), "M01");
}

}  // namespace
}  // namespace lumetra::application
