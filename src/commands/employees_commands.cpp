/*
 * Forwards both employee calls to the application layer and returns its result or error text
 * unchanged. The signed-in slot is dereferenced on each call, so the state must hold one.
 */
#include "commands/employees_commands.h"

#include "application/employees/employees.h"

namespace lumetra::commands {

std::expected<std::vector<records::EmployeeListItem>, std::string> list_employees(
    const state::AppState& state) {
  return application::list_employees(state.pool, *state.signed_in_employee);
}

std::expected<records::EmployeeListItem, std::string> save_employee(
    const state::AppState& state, const records::SaveEmployeeRequest& request, bool creating) {
  return application::save_employee(state.pool, *state.signed_in_employee, request, creating);
}

}  // namespace lumetra::commands
