/*
 * Counts failed sign-ins per code, locks a code for a time after too many, and remembers who is
 * signed in. An attempt fetches its entry, holds that entry's mutex, asks login_attempt_locked
 * first and then records the outcome. The three attempt functions take no lock themselves.
 */
#include "state/session_slots.h"

#include <algorithm>

namespace lumetra::state {

MonotonicClock system_monotonic_clock() {
  return [] { return std::chrono::steady_clock::now(); };
}

bool login_attempt_locked(LoginAttempt& attempt, MonotonicInstant now) {
  if (!attempt.locked_until) return false;
  // At exactly locked_until the lock is already over.
  if (now < *attempt.locked_until) return true;
  attempt.failures = 0;
  attempt.locked_until.reset();
  return false;
}

void record_login_failure(LoginAttempt& attempt, MonotonicInstant now) {
  // Counted as unsigned and held at 255, so the counter cannot wrap to 0; 4 failures become 5 and
  // start the lock, and the stored count stops at 5.
  unsigned counted = attempt.failures == 255 ? 255u : attempt.failures + 1u;
  attempt.failures = static_cast<std::uint8_t>(std::min<unsigned>(counted, MAX_LOGIN_FAILURES));
  if (counted >= MAX_LOGIN_FAILURES) attempt.locked_until = now + LOGIN_LOCK_DURATION;
}

void record_login_success(LoginAttempt& attempt) {
  attempt.failures = 0;
  attempt.locked_until.reset();
}

std::shared_ptr<LoginAttemptEntry> LoginAttempts::entry_for(const std::string& code) {
  std::lock_guard lock(mutex_);
  auto& entry = entries_[code];
  if (!entry) entry = std::make_shared<LoginAttemptEntry>();
  return entry;
}

std::size_t LoginAttempts::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::optional<std::string> SignedInEmployeeSlot::current() const {
  std::lock_guard lock(mutex_);
  return code_;
}

void SignedInEmployeeSlot::sign_in(std::string code) {
  std::lock_guard lock(mutex_);
  code_ = std::move(code);
}

void SignedInEmployeeSlot::sign_out() {
  std::lock_guard lock(mutex_);
  code_.reset();
}

}  // namespace lumetra::state
