/*
 * Runs one retention batch on the application state and turns its outcome, which can hold both
 * counts and an error, into a single reply.
 */
#include "commands/retention.h"

#include "application/retention/retention.h"
#include "base/clock.h"
#include "base/expected.h"
#include "commands/entry.h"

namespace lumetra::commands {

std::expected<records::CleanupReport, std::string> body::cleanup_storage(const Caller& caller) {
  const state::AppState& state = caller.state;
  application::RetentionRun run = application::cleanup_expired_videos(
      state.pool, state.settings.storage, base::system_clock(), application::remove_regular_file);

  if (run.report.deleted > 0) {
    LUMETRA_TRY_VOID(application::write_audit_event(
        state,
        {.actor = caller.employee_code, .action = "RETENTION_CLEANUP", .entity_type = "storage"}));
  }
  // Tested after the audit block: a run that deleted 3 videos and then failed still reaches the
  // audit write, and its counts are then dropped for the failure text.
  if (run.error) return std::unexpected(std::string(application::STORAGE_FAILURE_TEXT));
  return run.report;
}

CommandTable retention_commands() {
  return {entry(cleanup_storage)};
}

}  // namespace lumetra::commands
