#pragma once
// The two pieces of sign-in state the application keeps in memory only, so
// every start begins signed out with no attempts counted:
//  - the signed-in employee slot (one per process, holds only the code);
//  - the sign-in attempt map, one lock-out entry per normalised code tried.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace lumetra::state {

// Lock-outs run on the monotonic clock so that wall-clock changes neither
// shorten nor lengthen them. Tests inject their own clock.
using MonotonicInstant = std::chrono::steady_clock::time_point;
using MonotonicClock = std::function<MonotonicInstant()>;
MonotonicClock system_monotonic_clock();

inline constexpr std::uint8_t MAX_LOGIN_FAILURES = 5;
inline constexpr std::chrono::seconds LOGIN_LOCK_DURATION{60};

struct LoginAttempt {
  std::uint8_t failures = 0;  // consecutive counted failures, 0..5
  std::optional<MonotonicInstant> locked_until;
};

// True while the code is locked at `now`. A lock that has run out is cleared
// together with the counter, so the code gets a fresh set of attempts.
bool login_attempt_locked(LoginAttempt& attempt, MonotonicInstant now);

// One more counted failure; the fifth consecutive one locks until now + 60 s.
void record_login_failure(LoginAttempt& attempt, MonotonicInstant now);

void record_login_success(LoginAttempt& attempt);

// One code's entry. Its mutex is held for a whole attempt (lookup and PIN
// verification included), so attempts for one code run one after another.
struct LoginAttemptEntry {
  std::mutex mutex;
  LoginAttempt attempt;
};

class LoginAttempts {
 public:
  // The entry of a normalised code, created on first use. Entries are never
  // removed while the process runs. The map lock is held only for the lookup.
  std::shared_ptr<LoginAttemptEntry> entry_for(const std::string& code);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<LoginAttemptEntry>> entries_;
};

class SignedInEmployeeSlot {
 public:
  // A copy of the code; the lock is held only for the copy.
  std::optional<std::string> current() const;
  void sign_in(std::string code);
  void sign_out();

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> code_;
};

}  // namespace lumetra::state
