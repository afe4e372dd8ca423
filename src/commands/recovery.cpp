#include "commands/recovery.h"

#include "application/auth/access.h"
#include "application/recovery/recovery.h"
#include "base/expected.h"

namespace lumetra::commands {

std::expected<records::RecoveryReport, std::string> run_recovery(const state::AppState& state) {
  LUMETRA_TRY(std::string actor, application::require_role(state, application::MANAGER_ROLES));

  auto report =
      application::recover_sessions(state.pool, state.processing, state.settings, &state.recording);
  if (!report) return std::unexpected(std::string(application::STORAGE_FAILURE_TEXT));

  LUMETRA_TRY_VOID(application::write_audit_event(
      state, {.actor = actor, .action = "RECOVERY_RUN", .entity_type = "recovery"}));
  return *report;
}

}  // namespace lumetra::commands
