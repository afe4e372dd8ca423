#pragma once
// The recording command bodies: start_recording, stop_recording,
// get_active_sessions and get_recording_preview.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/core_utils.h"
#include "records/active_session.h"
#include "records/command_error.h"
#include "records/requests.h"
#include "records/results.h"
#include "state/app_state.h"

namespace lumetra::commands {

inline constexpr std::string_view RECORDING_STARTED_MESSAGE =
    "Đang ghi hai luồng camera và preview.";
inline constexpr std::string_view CAMERA2_FAILED_MESSAGE =
    "Camera 2 không khởi động được, phiên vẫn ghi bằng camera 1.";

// Only the signed-in employee may start a recording in their own name.
std::expected<records::ActiveSession, records::CommandError> start_recording(
    const state::AppState& state, base::EventEmitter& events,
    const records::StartRecordingRequest& request);

std::expected<records::ActiveSession, records::CommandError> stop_recording(
    const state::AppState& state, base::EventEmitter& events,
    const records::StopRecordingRequest& request);

std::expected<std::vector<records::ActiveSession>, records::CommandError> get_active_sessions(
    const state::AppState& state);

// Nothing: the session has no such camera.
std::expected<std::optional<records::RecordingPreview>, std::string> get_recording_preview(
    const state::AppState& state, std::string_view session_id, std::string_view camera_id);

}  // namespace lumetra::commands
