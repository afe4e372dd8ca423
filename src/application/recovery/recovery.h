#pragma once
// Putting back in order what an interrupted run left behind: merge jobs caught
// RUNNING, sessions caught recording, merges whose output was written but not
// moved into place, and merge jobs that can still run. At every start before
// any command can run, and on demand by a manager (commands/recovery.h).
// Recovery starts no merge, writes no log line and emits no event.

#include <expected>
#include <string>

#include "infrastructure/db/pool.h"
#include "records/results.h"
#include "state/services.h"
#include "state/settings_model.h"

namespace lumetra::application {

struct RecoveryError {
  std::string message;
};

using RecoveryResult = std::expected<records::RecoveryReport, RecoveryError>;

// Requeues every RUNNING merge job, then recover_sessions with every session in
// Starting, Recording or Stopping taken as interrupted (no recorder of this
// process exists yet).
RecoveryResult recover_at_startup(const db::Pool& pool, const state::ProcessingService& processing,
                                  const state::AppSettings& settings);

// Marks interrupted sessions, completes merges whose output is complete, and
// requeues RUNNING or FAILED merge jobs of Processing sessions whose final
// video is missing and whose camera file remains. With `live`, sessions that
// the running process is itself starting, recording or stopping are left
// alone (null at start-up). The processing lock is held while merge jobs and
// ".processing" files are looked at, so a merge run in progress is waited for
// rather than raced. The first error ends it; earlier changes stay.
RecoveryResult recover_sessions(const db::Pool& pool, const state::ProcessingService& processing,
                                const state::AppSettings& settings,
                                const state::LiveSessions* live);

}  // namespace lumetra::application
