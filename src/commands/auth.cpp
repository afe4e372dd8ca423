/*
 * Binds the sign-in and employee commands to the application layer. A body takes what it needs
 * from the Caller: the pool, the shared login attempts and signed-in employee, or the caller's own
 * code. Sign-in errors are converted to CommandError, while the employee commands hand their text
 * error through. The bodies check no role themselves; access is declared as OPEN or ADMINISTRATION
 * on the Command constants that auth_commands() pairs with argument readers.
 */
#include "commands/auth.h"

#include "application/auth/error.h"
#include "application/auth/sign_in.h"
#include "application/employees/employees.h"
#include "commands/entry.h"

namespace lumetra::commands {
namespace {

// Fits results that carry a value: with T as void there would be nothing to move out of *result.
template <class T>
std::expected<T, records::CommandError> with_command_error(
    std::expected<T, application::AuthError> result) {
  if (!result) return std::unexpected(application::to_command_error(result.error()));
  return std::move(*result);
}

}  // namespace

namespace body {

std::expected<records::BootstrapStatus, records::CommandError> get_bootstrap_status(
    const Caller& caller) {
  return with_command_error(application::get_bootstrap_status(caller.state.pool));
}

std::expected<records::SignedInEmployee, records::CommandError> login_employee(
    const Caller& caller, const records::LoginRequest& request) {
  const state::AppState& state = caller.state;
  // Both pointers are dereferenced without a test, so the state must hold them before a login
  // runs.
  const application::SignInParts parts{state.pool, *state.login_attempts,
                                       *state.signed_in_employee};
  return with_command_error(application::login_employee(parts, request));
}

std::expected<records::SignedInEmployee, records::CommandError> create_first_admin(
    const Caller& caller, const records::CreateFirstAdminRequest& request) {
  return with_command_error(application::create_first_admin(
      caller.state.pool, *caller.state.signed_in_employee, request));
}

std::expected<void, records::CommandError> logout_employee(const Caller& caller) {
  application::logout_employee(*caller.state.signed_in_employee);
  // The empty braces build the success value; no path here produces the error that the signature
  // allows.
  return {};
}

std::expected<std::vector<records::EmployeeListItem>, std::string> list_employees(
    const Caller& caller) {
  return application::list_employees(caller.state.pool);
}

std::expected<records::EmployeeListItem, std::string> save_employee(
    const Caller& caller, const records::SaveEmployeeRequest& request, bool creating) {
  return application::save_employee(caller.state.pool, caller.employee_code, request, creating);
}

}  // namespace body

CommandTable auth_commands() {
  // These names are the Command constants, not the functions in namespace body. Readers stand in
  // the order of the body's parameters after the caller: for save_employee the request, then
  // "creating".
  return {
      entry(get_bootstrap_status),
      entry(login_employee, record(records::extract_login_request_arg)),
      entry(create_first_admin, record(records::extract_create_first_admin_request_arg)),
      entry(logout_employee),
      entry(list_employees),
      entry(save_employee, record(records::extract_save_employee_request_arg), flag("creating")),
  };
}

}  // namespace lumetra::commands
