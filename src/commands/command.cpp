/*
 * Turns a gate into a Caller or a refusal, and a refusal into the error type of the refused
 * command. Command's call operator joins the two: pass_gate runs first, and refusal_as fills the
 * error when it refuses.
 */
#include "commands/command.h"

#include "application/auth/admin_access.h"

namespace lumetra::commands {

using application::AccessRefusal;

std::expected<Caller, AccessRefusal> pass_gate(const state::AppState& state, const Gate& gate) {
  switch (gate.kind) {
    case Gate::Kind::Open:
      return Caller{.state = state, .employee_code = {}, .role = {}};
    case Gate::Kind::SignedIn: {
      std::optional<std::string> code = state.signed_in_employee->current();
      if (!code) return std::unexpected(AccessRefusal::Unauthorized);
      // The Caller holds its own copy of the code, so a later change of the slot does not alter
      // whom the body acts for.
      return Caller{.state = state, .employee_code = std::move(*code), .role = {}};
    }
    case Gate::Kind::Roles:
      break;
  }
  auto actor = application::check_role(state.pool, *state.signed_in_employee, gate.roles);
  if (!actor) return std::unexpected(actor.error());
  return Caller{.state = state,
                .employee_code = std::move(actor->employee_code),
                .role = std::move(actor->role)};
}

void refusal_as(const Gate& gate, AccessRefusal refusal, std::string& out) {
  if (refusal == AccessRefusal::Unauthorized) {
    out = application::UNAUTHORIZED_TEXT;
  } else if (gate.administrative) {
    // ADMINISTRATORS and ADMINISTRATION list the same roles, but only the latter sets this flag,
    // so the former replies with the common text below.
    out = application::admin_storage_failure_text();
  } else {
    out = application::STORAGE_FAILURE_TEXT;
  }
}

void refusal_as(const Gate&, AccessRefusal refusal, records::CommandError& out) {
  out = records::to_command_error(refusal == AccessRefusal::Unauthorized
                                      ? records::RecordingError::Unauthorized
                                      : records::RecordingError::Storage);
}

}  // namespace lumetra::commands
