#pragma once
// The stop of a packing session: its recorders stopped, its camera files
// checked, its merge queued and the session moved to Processing. Starting the
// background merge and telling the page are the command's.

#include <expected>

#include "records/active_session.h"
#include "records/command_error.h"
#include "records/requests.h"
#include "state/app_state.h"

namespace lumetra::application {

// Any signed-in employee may stop any session. A failure after the recorders
// were taken ends the session Interrupted (its files kept, so a retry can
// still merge it). When
// the database cannot record the stop, the recorders stop all the same and
// keep their files, the reply is the storage error, and the stop can be
// repeated once the database writes again.
std::expected<records::ActiveSession, records::RecordingFailure> stop_recording_session(
    const state::AppState& state, const records::StopRecordingRequest& request);

}  // namespace lumetra::application
