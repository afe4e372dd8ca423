#pragma once
// The command `get_dashboard`: the dashboard's statistics for a manager or an
// administrator.

#include <cstdint>
#include <expected>
#include <string>

#include "commands/command.h"
#include "records/results.h"

namespace lumetra::commands {

namespace body {
std::expected<records::Dashboard, std::string> get_dashboard(const Caller& caller,
                                                             std::int64_t range_days);
}  // namespace body

// The dashboard for `range_days` (clamped to 1..90), or the storage failure text.
inline constexpr Command get_dashboard{"get_dashboard", CommandThread::Task, MANAGERS,
                                       &body::get_dashboard};

CommandTable dashboard_commands();

}  // namespace lumetra::commands
