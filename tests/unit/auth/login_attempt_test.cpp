#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "state/session_slots.h"

namespace lumetra::state {
namespace {

using std::chrono::seconds;

// One step of a code's history: at time `at` (seconds after t0), either a
// lock-out check, a counted failure or a success; then the expected state.
enum class Step { Check, Fail, Succeed };
struct Event {
  int at;
  Step step;
  bool expect_locked;  // for Check: the answer; otherwise: locked_until present
  int expect_failures;
};

struct Scenario {
  const char* name;
  std::vector<Event> events;
};

TEST(LoginAttempt, FollowsTheLockOutStateTable) {
  const std::vector<Scenario> scenarios = {
      {"the fifth consecutive failure locks for 60 s",
       {{0, Step::Fail, false, 1},
        {1, Step::Fail, false, 2},
        {2, Step::Fail, false, 3},
        {3, Step::Fail, false, 4},
        {4, Step::Fail, true, 5},
        {5, Step::Check, true, 5},
        {63, Step::Check, true, 5},
        {64, Step::Check, false, 0}}},
      {"after expiry the code gets five fresh attempts",
       {{0, Step::Fail, false, 1},
        {0, Step::Fail, false, 2},
        {0, Step::Fail, false, 3},
        {0, Step::Fail, false, 4},
        {0, Step::Fail, true, 5},
        {60, Step::Check, false, 0},
        {60, Step::Fail, false, 1},
        {61, Step::Fail, false, 2},
        {62, Step::Fail, false, 3},
        {63, Step::Fail, false, 4},
        {64, Step::Fail, true, 5},
        {123, Step::Check, true, 5},
        {124, Step::Check, false, 0}}},
      {"success clears the counter",
       {{0, Step::Fail, false, 1},
        {0, Step::Fail, false, 2},
        {0, Step::Fail, false, 3},
        {0, Step::Fail, false, 4},
        {0, Step::Succeed, false, 0},
        {1, Step::Fail, false, 1},
        {1, Step::Fail, false, 2},
        {1, Step::Fail, false, 3},
        {1, Step::Fail, false, 4},
        {2, Step::Check, false, 4}}},
  };
  const MonotonicInstant t0{std::chrono::hours(1)};
  for (const auto& scenario : scenarios) {
    LoginAttempt attempt;
    int index = 0;
    for (const auto& event : scenario.events) {
      const MonotonicInstant now = t0 + seconds(event.at);
      switch (event.step) {
        case Step::Check:
          EXPECT_EQ(login_attempt_locked(attempt, now), event.expect_locked)
              << scenario.name << " #" << index;
          break;
        case Step::Fail:
          record_login_failure(attempt, now);
          EXPECT_EQ(attempt.locked_until.has_value(), event.expect_locked)
              << scenario.name << " #" << index;
          if (event.expect_locked) {
            EXPECT_EQ(*attempt.locked_until, now + seconds(60));
          }
          break;
        case Step::Succeed:
          record_login_success(attempt);
          EXPECT_FALSE(attempt.locked_until) << scenario.name << " #" << index;
          break;
      }
      EXPECT_EQ(attempt.failures, event.expect_failures) << scenario.name << " #" << index;
      ++index;
    }
  }
}

TEST(LoginAttempt, CounterSaturatesAtFiveAndTheLockMovesWithLaterFailures) {
  // Not reachable through sign-in (a locked code is answered before anything
  // is counted), but the counting rule itself must never overflow.
  LoginAttempt attempt{250, std::nullopt};
  const MonotonicInstant now{seconds(10)};
  record_login_failure(attempt, now);
  EXPECT_EQ(attempt.failures, 5);
  ASSERT_TRUE(attempt.locked_until);
  attempt.failures = 255;
  record_login_failure(attempt, now + seconds(1));
  EXPECT_EQ(attempt.failures, 5);
  EXPECT_EQ(*attempt.locked_until, now + seconds(61));
}

TEST(LoginAttempts, OneSharedEntryPerCode) {
  LoginAttempts attempts;
  auto a = attempts.entry_for("A01");
  auto again = attempts.entry_for("A01");
  auto b = attempts.entry_for("B02");
  EXPECT_EQ(a.get(), again.get());
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(attempts.size(), 2u);
}

TEST(SignedInEmployeeSlot, HoldsOneCodeUntilReplacedOrCleared) {
  SignedInEmployeeSlot slot;
  EXPECT_FALSE(slot.current());
  slot.sign_in("NV01");
  slot.sign_in("NV02");
  EXPECT_EQ(slot.current(), "NV02");
  slot.sign_out();
  EXPECT_FALSE(slot.current());
  slot.sign_out();
  EXPECT_FALSE(slot.current());
}

}  // namespace
}  // namespace lumetra::state
