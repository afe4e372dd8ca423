#pragma once
// The employee command bodies: list_employees and save_employee. Both are for
// active administrators only and fail with one plain text.

#include <expected>
#include <string>
#include <vector>

#include "records/requests.h"
#include "records/results.h"
#include "state/app_state.h"

namespace lumetra::commands {

std::expected<std::vector<records::EmployeeListItem>, std::string> list_employees(
    const state::AppState& state);

// `creating` chooses creation (true) or the update of an existing employee.
std::expected<records::EmployeeListItem, std::string> save_employee(
    const state::AppState& state, const records::SaveEmployeeRequest& request, bool creating);

}  // namespace lumetra::commands
