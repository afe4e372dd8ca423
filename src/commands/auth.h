#pragma once
// The sign-in commands (get_bootstrap_status, login_employee,
// create_first_admin, logout_employee), open to anybody, whose error is the
// CommandError object of the sign-in error; and the employee commands
// (list_employees, save_employee) for active administrators, which fail with
// one plain text.

#include <expected>
#include <string>
#include <vector>

#include "commands/command.h"
#include "records/command_error.h"
#include "records/requests.h"
#include "records/results.h"

namespace lumetra::commands {

namespace body {
std::expected<records::BootstrapStatus, records::CommandError> get_bootstrap_status(
    const Caller& caller);
std::expected<records::SignedInEmployee, records::CommandError> login_employee(
    const Caller& caller, const records::LoginRequest& request);
std::expected<records::SignedInEmployee, records::CommandError> create_first_admin(
    const Caller& caller, const records::CreateFirstAdminRequest& request);
std::expected<void, records::CommandError> logout_employee(const Caller& caller);
std::expected<std::vector<records::EmployeeListItem>, std::string> list_employees(
    const Caller& caller);
std::expected<records::EmployeeListItem, std::string> save_employee(
    const Caller& caller, const records::SaveEmployeeRequest& request, bool creating);
}  // namespace body

inline constexpr Command get_bootstrap_status{"get_bootstrap_status", CommandThread::Task, OPEN,
                                              &body::get_bootstrap_status};
inline constexpr Command login_employee{"login_employee", CommandThread::Task, OPEN,
                                        &body::login_employee};
inline constexpr Command create_first_admin{"create_first_admin", CommandThread::Task, OPEN,
                                            &body::create_first_admin};
// Replies null; cannot fail.
inline constexpr Command logout_employee{"logout_employee", CommandThread::Task, OPEN,
                                         &body::logout_employee};
inline constexpr Command list_employees{"list_employees", CommandThread::Task, ADMINISTRATION,
                                        &body::list_employees};
// `creating` chooses creation (true) or the update of an existing employee;
// the audit record is "EMPLOYEE_CREATED" or "EMPLOYEE_UPDATED".
inline constexpr Command save_employee{"save_employee", CommandThread::Task, ADMINISTRATION,
                                       &body::save_employee};

CommandTable auth_commands();

}  // namespace lumetra::commands
