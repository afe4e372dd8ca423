/*
 * Connects the dashboard command to its body, passing on the requested range in days.
 */
#include "app/command_entries.h"
#include "app/command_reply.h"
#include "base/expected.h"
#include "commands/dashboard.h"
#include "records/requests.h"
#include "records/results.h"

namespace lumetra::app {
namespace {

// The range is handed over as a signed 64-bit value with no bound applied here, so limits are a
// matter for the extractor or the body.
CommandResult get_dashboard(const CommandContext& context, const records::CommandArgs& args) {
  LUMETRA_TRY(std::int64_t range_days, records::extract_range_days_arg(args));
  return reply_with(commands::get_dashboard(context.state(), range_days));
}

}  // namespace

CommandTable dashboard_command_entries() {
  return {
      {"get_dashboard", CommandThread::Task, get_dashboard},
  };
}

}  // namespace lumetra::app
