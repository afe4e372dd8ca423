#pragma once
// The command `run_recovery`: a manager or administrator repeats the start-up
// recovery while the program runs, except the requeue of every RUNNING job.
// Sessions that this process is itself starting, recording or stopping are
// left alone; merge jobs and their outputs are looked at under the processing
// lock. It starts no merge run: what it requeues waits for the next one.

#include <expected>
#include <string>

#include "commands/command.h"
#include "records/results.h"

namespace lumetra::commands {

namespace body {
std::expected<records::RecoveryReport, std::string> run_recovery(const Caller& caller);
}  // namespace body

// The report, or the storage failure text. The audit record "RECOVERY_RUN" is
// written after a successful recovery.
inline constexpr Command run_recovery{"run_recovery", CommandThread::Task, MANAGERS,
                                      &body::run_recovery};

CommandTable recovery_commands();

}  // namespace lumetra::commands
