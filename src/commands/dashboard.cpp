#include "commands/dashboard.h"

#include "application/auth/access.h"
#include "application/dashboard/dashboard.h"
#include "base/expected.h"

namespace lumetra::commands {

std::expected<records::Dashboard, std::string> get_dashboard(const state::AppState& state,
                                                             std::int64_t range_days) {
  LUMETRA_TRY_VOID(application::require_role(state, application::MANAGER_ROLES));
  auto dashboard = application::build_dashboard(state.pool, range_days);
  if (!dashboard) return std::unexpected(std::string(application::STORAGE_FAILURE_TEXT));
  return std::move(*dashboard);
}

}  // namespace lumetra::commands
