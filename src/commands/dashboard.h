#pragma once
// The command `get_dashboard`: the dashboard's statistics for a manager or an
// administrator.

#include <cstdint>
#include <expected>
#include <string>

#include "records/results.h"
#include "state/app_state.h"

namespace lumetra::commands {

// The dashboard for `range_days` (clamped to 1..90), or one plain text: the role check's
// refusal unchanged, else the storage failure text.
std::expected<records::Dashboard, std::string> get_dashboard(const state::AppState& state,
                                                             std::int64_t range_days);

}  // namespace lumetra::commands
