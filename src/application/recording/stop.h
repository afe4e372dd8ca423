#pragma once
// The stop of a packing session: its recorders stopped, its camera files
// checked, its merge queued and the session moved to Processing; then the
// background merge is started and the page told.

#include <expected>

#include "base/core_utils.h"
#include "records/active_session.h"
#include "records/command_error.h"
#include "records/requests.h"
#include "state/app_state.h"

namespace lumetra::application {

inline constexpr std::string_view STOPPED_MESSAGE = "Đã dừng camera, đang ghép video ở nền.";
inline constexpr std::string_view STOP_FAILED_MESSAGE =
    "Phiên quay đã kết thúc với trạng thái lỗi.";

// Any signed-in employee may stop any session. A failure after the recorders
// were taken ends the session Interrupted (its files kept, so a retry can
// still merge it); an ended session's status is then sent to the page. When
// the database cannot record the stop, the recorders stop all the same and
// keep their files, the reply is the storage error, and the stop can be
// repeated once the database writes again.
std::expected<records::ActiveSession, records::RecordingFailure> stop_recording_session(
    const state::AppState& state, base::EventEmitter& events,
    const records::StopRecordingRequest& request);

}  // namespace lumetra::application
