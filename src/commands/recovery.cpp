/*
 * Runs session recovery on demand, records who asked for it and replies with the report.
 */
#include "commands/recovery.h"

#include "application/recovery/recovery.h"
#include "base/expected.h"
#include "commands/entry.h"

namespace lumetra::commands {

std::expected<records::RecoveryReport, std::string> body::run_recovery(const Caller& caller) {
  const state::AppState& state = caller.state;
  // The live recording state is passed by pointer along with the pool, processing and settings.
  auto report =
      application::recover_sessions(state.pool, state.processing, state.settings, &state.recording);
  if (!report) return std::unexpected(std::string(application::STORAGE_FAILURE_TEXT));

  // Reached only after a successful recovery; if the audit write fails, its error replaces the
  // report.
  LUMETRA_TRY_VOID(application::write_audit_event(
      state, {.actor = caller.employee_code, .action = "RECOVERY_RUN", .entity_type = "recovery"}));
  return *report;
}

CommandTable recovery_commands() {
  return {entry(run_recovery)};
}

}  // namespace lumetra::commands
