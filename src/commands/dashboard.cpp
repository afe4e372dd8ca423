/*
 * Serves get_dashboard: the table row reads the day range, the call passes the manager gate, and
 * the body builds the statistics from the pool.
 */
#include "commands/dashboard.h"

#include "application/dashboard/dashboard.h"
#include "commands/entry.h"
#include "records/requests.h"

namespace lumetra::commands {

std::expected<records::Dashboard, std::string> body::get_dashboard(const Caller& caller,
                                                                   std::int64_t range_days) {
  auto dashboard = application::build_dashboard(caller.state.pool, range_days);
  // The cause is dropped here; the page gets the common storage text.
  if (!dashboard) return std::unexpected(std::string(application::STORAGE_FAILURE_TEXT));
  return std::move(*dashboard);
}

CommandTable dashboard_commands() {
  return {entry(get_dashboard, record(records::extract_range_days_arg))};
}

}  // namespace lumetra::commands
