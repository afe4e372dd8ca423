#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "application/auth/pin.h"
#include "application/auth/sign_in.h"

namespace lumetra::application {
namespace {

struct EmployeeCredentials {
  std::string employee_code;
  std::string full_name;
  std::string pin_hash;
  std::string role;
  std::int64_t is_active = 0;
};

db::Result<EmployeeCredentials> decode_credentials(const db::Row& row) {
  EmployeeCredentials credentials;
  LUMETRA_TRY(credentials.employee_code, row.text(0));
  LUMETRA_TRY(credentials.full_name, row.text(1));
  LUMETRA_TRY(credentials.pin_hash, row.text(2));
  LUMETRA_TRY(credentials.role, row.text(3));
  LUMETRA_TRY(credentials.is_active, row.int64(4));
  return credentials;
}

// Steps after the lock-out check, run while the code's entry is held.
std::expected<records::SignedInEmployee, AuthError> check_credentials(const db::Pool& pool,
                                                                      const std::string& code,
                                                                      std::string_view pin) {
  auto found = pool.query_optional(
      "SELECT employee_code, full_name, pin_hash, role, is_active FROM employees "
      "WHERE employee_code = ?",
      {code}, decode_credentials);
  if (!found) return std::unexpected(AuthError::Storage);
  if (!*found) {
    // Same work as a wrong PIN, so an unknown code cannot be told by time.
    (void)verify_pin(pin, DUMMY_PIN_HASH);
    return std::unexpected(AuthError::PinInvalid);
  }
  const EmployeeCredentials& employee = **found;
  // The PIN comes before the active flag: an inactive employee with a wrong
  // PIN is simply a wrong PIN.
  if (!verify_pin(pin, employee.pin_hash)) return std::unexpected(AuthError::PinInvalid);
  if (employee.is_active == 0) return std::unexpected(AuthError::Unauthorized);
  auto role = records::parse_employee_role(employee.role);
  if (!role) return std::unexpected(AuthError::Storage);
  return records::SignedInEmployee{employee.employee_code, employee.full_name, *role};
}

}  // namespace

std::expected<records::SignedInEmployee, AuthError> login_employee(
    const SignInParts& parts, const records::LoginRequest& request) {
  const std::string code = normalize_employee_code(request.employee_code);
  std::shared_ptr<state::LoginAttemptEntry> entry = parts.login_attempts.entry_for(code);

  std::expected<records::SignedInEmployee, AuthError> outcome;
  {
    // Held across the lookup and the verification: attempts for one code run
    // one after another, each seeing the counter the previous one left.
    std::lock_guard lock(entry->mutex);
    if (state::login_attempt_locked(entry->attempt, parts.clock())) {
      return std::unexpected(AuthError::PinInvalid);
    }
    outcome = check_credentials(parts.pool, code, request.pin);
    if (outcome) {
      state::record_login_success(entry->attempt);
    } else if (outcome.error() == AuthError::PinInvalid) {
      state::record_login_failure(entry->attempt, parts.clock());
    }
  }
  if (outcome) parts.signed_in_employee.sign_in(outcome->employee_code);
  return outcome;
}

}  // namespace lumetra::application
