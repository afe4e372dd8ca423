#pragma once
// The sign-in commands' logic: signing in with lock-out, the first
// administrator, the bootstrap status and signing out. Written against the
// parts of the application state it needs, so it runs without the whole state.

#include <expected>
#include <string_view>

#include "application/auth/error.h"
#include "infrastructure/db/pool.h"
#include "records/requests.h"
#include "records/results.h"
#include "state/session_slots.h"

namespace lumetra::application {

// A well-formed Argon2id string with the costs of hash_pin. Sign-in with a code
// that no employee has verifies against it, so that the reply takes as long
// as for a wrong PIN and does not tell whether the code exists. It matches no
// PIN anyone knows, and its result is never used.
inline constexpr std::string_view DUMMY_PIN_HASH =
    "$argon2id$v=19$m=19456,t=2,p=1$x8lRdGFqlE2CFCXtXyUK$"
    "iIX72YdD5IBH3OTUHYeUDNA66Tv8M8XMDGZyHwU76ns";

struct SignInParts {
  const db::Pool& pool;
  state::LoginAttempts& login_attempts;
  state::SignedInEmployeeSlot& signed_in_employee;
  state::MonotonicClock clock = state::system_monotonic_clock();
};

// Checks code and PIN; on success the employee becomes the signed-in one.
// Five consecutive wrong PINs (or unknown codes) lock the code for 60 s.
// PinInvalid, Unauthorized (right PIN, inactive employee) or Storage.
std::expected<records::SignedInEmployee, AuthError> login_employee(
    const SignInParts& parts, const records::LoginRequest& request);

// adminReady is true once any employee row exists. Storage on failure.
std::expected<records::BootstrapStatus, AuthError> get_bootstrap_status(const db::Pool& pool);

// Creates the very first employee, an active administrator, and signs it in.
// Decided inside a BEGIN IMMEDIATE transaction, so racing calls create one.
// ValidationFailed (blank field), BootstrapAlreadyComplete or Storage.
std::expected<records::SignedInEmployee, AuthError> create_first_admin(
    const db::Pool& pool, state::SignedInEmployeeSlot& signed_in_employee,
    const records::CreateFirstAdminRequest& request);

// Empties the signed-in slot; the attempt counters stay as they are.
void logout_employee(state::SignedInEmployeeSlot& signed_in_employee);

}  // namespace lumetra::application
