#pragma once
// The start of a packing session, and stopping a list of recorders.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "records/active_session.h"
#include "records/command_error.h"
#include "records/requests.h"
#include "state/app_state.h"

namespace lumetra::application {

using records::RecordingError;
using records::RecordingFailure;

// Asks each recorder to stop, in order, each waited for; errors are dropped.
void stop_recorders(std::vector<state::ActiveRecorder>& recorders);

// Validates the request against the running settings, then, holding the
// workstation's lock: returns the session already made for the request id,
// or checks free space, records the session as Starting, starts one FFmpeg
// per enabled camera (side by side), registers them and moves the session to
// Recording. `employee_code` is the signed-in employee's, normalised.
// A camera 1 that does not start leaves no recorder running and the session
// StartFailed; a camera 2 that does not start leaves camera 1 recording.
std::expected<records::ActiveSession, RecordingFailure> start_recording_session(
    const state::RecordingService& recording, const records::StartRecordingRequest& request,
    std::string_view employee_code);

inline constexpr std::string_view CAMERA2_START_FAILED_MESSAGE =
    "optional camera 2 failed to start";

}  // namespace lumetra::application
