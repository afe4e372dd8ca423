#pragma once
// The command `cleanup_storage`: a manager or administrator removes the final
// videos past the retention period (one batch per call) with the running
// settings' video root and retention days.

#include <expected>
#include <string>

#include "records/results.h"
#include "state/app_state.h"

namespace lumetra::commands {

// The counts, or one plain text: the role check's refusal unchanged, else the storage failure
// text. The audit record "RETENTION_CLEANUP" is written whenever a video was removed, also
// when a database failure stopped the run afterwards.
std::expected<records::CleanupReport, std::string> cleanup_storage(const state::AppState& state);

}  // namespace lumetra::commands
