#pragma once
// The command `run_recovery`: a manager or administrator repeats the start-up
// recovery while the program runs, except the requeue of every RUNNING job.
// Sessions that this process is itself starting, recording or stopping are
// left alone; merge jobs and their outputs are looked at under the processing
// lock. It starts no merge run: what it requeues waits for the next one.

#include <expected>
#include <string>

#include "records/results.h"
#include "state/app_state.h"

namespace lumetra::commands {

// The report, or one plain text: "UNAUTHORIZED" or the storage failure text.
// The audit record "RECOVERY_RUN" is written after a successful recovery.
std::expected<records::RecoveryReport, std::string> run_recovery(const state::AppState& state);

}  // namespace lumetra::commands
