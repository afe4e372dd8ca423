#include "commands/retention.h"

#include "application/auth/access.h"
#include "application/retention/retention.h"
#include "base/clock.h"
#include "base/expected.h"

namespace lumetra::commands {

std::expected<records::CleanupReport, std::string> cleanup_storage(const state::AppState& state) {
  LUMETRA_TRY(std::string actor, application::require_role(state, application::MANAGER_ROLES));

  application::RetentionRun run = application::cleanup_expired_videos(
      state.pool, state.settings.storage, base::system_clock(), application::remove_regular_file);

  if (run.report.deleted > 0) {
    LUMETRA_TRY_VOID(application::write_audit_event(
        state, {.actor = actor, .action = "RETENTION_CLEANUP", .entity_type = "storage"}));
  }
  if (run.error) return std::unexpected(std::string(application::STORAGE_FAILURE_TEXT));
  return run.report;
}

}  // namespace lumetra::commands
