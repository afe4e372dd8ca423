/*
 * Runs the sign-in operations straight from an AppState, without a role check. Each body picks the
 * parts of the state its operation needs, and the three that can fail pass their result through
 * with_command_error, which turns an AuthError into the CommandError the caller receives.
 */
#include "commands/auth_commands.h"

#include "application/auth/error.h"
#include "application/auth/sign_in.h"

namespace lumetra::commands {
namespace {

template <class T>
std::expected<T, records::CommandError> with_command_error(
    std::expected<T, application::AuthError> result) {
  if (!result) return std::unexpected(application::to_command_error(result.error()));
  return std::move(*result);
}

}  // namespace

std::expected<records::BootstrapStatus, records::CommandError> get_bootstrap_status(
    const state::AppState& state) {
  return with_command_error(application::get_bootstrap_status(state.pool));
}

std::expected<records::SignedInEmployee, records::CommandError> login_employee(
    const state::AppState& state, const records::LoginRequest& request) {
  // The login attempts and the signed-in employee are dereferenced untested, so the state must
  // hold both before this is called.
  const application::SignInParts parts{state.pool, *state.login_attempts,
                                       *state.signed_in_employee};
  return with_command_error(application::login_employee(parts, request));
}

std::expected<records::SignedInEmployee, records::CommandError> create_first_admin(
    const state::AppState& state, const records::CreateFirstAdminRequest& request) {
  return with_command_error(
      application::create_first_admin(state.pool, *state.signed_in_employee, request));
}

// Returns nothing, so unlike the other bodies it has no result to convert.
void logout_employee(const state::AppState& state) {
  application::logout_employee(*state.signed_in_employee);
}

}  // namespace lumetra::commands
