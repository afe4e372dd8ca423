#pragma once
// The command `cleanup_storage`: a manager or administrator removes the final
// videos past the retention period (one batch per call) with the running
// settings' video root and retention days.

#include <expected>
#include <string>

#include "commands/command.h"
#include "records/results.h"

namespace lumetra::commands {

namespace body {
std::expected<records::CleanupReport, std::string> cleanup_storage(const Caller& caller);
}  // namespace body

// The counts, or the storage failure text. The audit record "RETENTION_CLEANUP"
// is written whenever a video was removed, also when a database failure
// stopped the run afterwards.
inline constexpr Command cleanup_storage{"cleanup_storage", CommandThread::Task, MANAGERS,
                                         &body::cleanup_storage};

CommandTable retention_commands();

}  // namespace lumetra::commands
