/*
 * Covers the first set-up of an installation and signing out. get_bootstrap_status reports whether
 * an employee row exists; create_first_admin repeats that count inside a write transaction,
 * inserts the administrator and then signs that code in through the session slot, so no separate
 * sign-in is needed. logout_employee signs the same slot out.
 */
#include <string>

#include "application/auth/pin.h"
#include "application/auth/sign_in.h"
#include "base/core_utils.h"
#include "base/uuid.h"
#include "infrastructure/db/transaction.h"

namespace lumetra::application {

std::expected<records::BootstrapStatus, AuthError> get_bootstrap_status(const db::Pool& pool) {
  // The count has no is_active filter, so a database with only inactive employees still counts as
  // set up.
  auto count = pool.query_int64("SELECT count(*) FROM employees");
  if (!count) return std::unexpected(AuthError::Storage);
  return records::BootstrapStatus{*count > 0};
}

std::expected<records::SignedInEmployee, AuthError> create_first_admin(
    const db::Pool& pool, state::SignedInEmployeeSlot& signed_in_employee,
    const records::CreateFirstAdminRequest& request) {
  // The checks below see the normalized or trimmed values, so a name made only of spaces is
  // refused as empty, and the stored name has no outer spaces.
  const std::string code = normalize_employee_code(request.employee_code);
  const std::string name(base::trim_white_space(request.full_name));
  const std::string_view pin = base::trim_white_space(request.pin);
  if (code.empty() || name.empty() || pin.empty()) {
    return std::unexpected(AuthError::ValidationFailed);
  }
  // Hashed before the transaction, so the write lock is held only briefly.
  auto pin_hash = hash_pin(pin);
  if (!pin_hash) return std::unexpected(pin_hash.error());

  {
    // The write lock is taken before the count, so of two racing set-ups the
    // second sees the first one's administrator. The guard rolls back on
    // every early return.
    auto transaction = db::Transaction::begin_immediate(pool);
    if (!transaction) return std::unexpected(AuthError::Storage);
    auto count = (*transaction)->query_int64("SELECT count(*) FROM employees");
    if (!count) return std::unexpected(AuthError::Storage);
    if (*count > 0) {
      (void)transaction->rollback();
      return std::unexpected(AuthError::BootstrapAlreadyComplete);
    }
    auto inserted =
        (*transaction)
            ->execute(
                "INSERT INTO employees (id, employee_code, full_name, pin_hash, role, "
                "is_active, created_at) VALUES (?, ?, ?, ?, 'admin', 1, ?)",
                {base::new_uuid_v4(), code, name, *pin_hash, base::current_timestamp()});
    if (!inserted) return std::unexpected(AuthError::Storage);
    if (!transaction->commit()) return std::unexpected(AuthError::Storage);
  }

  // Comes after the commit, so a failed insert or commit leaves the slot as it was.
  signed_in_employee.sign_in(code);
  return records::SignedInEmployee{code, name, records::EmployeeRole::Admin};
}

void logout_employee(state::SignedInEmployeeSlot& signed_in_employee) {
  signed_in_employee.sign_out();
}

}  // namespace lumetra::application
