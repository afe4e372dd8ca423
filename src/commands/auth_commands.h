#pragma once
// The sign-in command bodies: get_bootstrap_status, login_employee,
// create_first_admin and logout_employee. None needs a signed-in employee.
// Their error value is the command error object of the sign-in error.

#include <expected>

#include "records/command_error.h"
#include "records/requests.h"
#include "records/results.h"
#include "state/app_state.h"

namespace lumetra::commands {

std::expected<records::BootstrapStatus, records::CommandError> get_bootstrap_status(
    const state::AppState& state);

std::expected<records::SignedInEmployee, records::CommandError> login_employee(
    const state::AppState& state, const records::LoginRequest& request);

std::expected<records::SignedInEmployee, records::CommandError> create_first_admin(
    const state::AppState& state, const records::CreateFirstAdminRequest& request);

// Replies null; cannot fail.
void logout_employee(const state::AppState& state);

}  // namespace lumetra::commands
