#pragma once
// The recording commands: start_recording, stop_recording,
// get_active_sessions and get_recording_preview. Each needs somebody signed
// in. Start and stop tell the page how the session stands; the errors of the
// first three are CommandError objects, the preview's a plain text.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/event_sink.h"
#include "commands/command.h"
#include "records/active_session.h"
#include "records/command_error.h"
#include "records/requests.h"
#include "records/results.h"

namespace lumetra::commands {

inline constexpr std::string_view RECORDING_STARTED_MESSAGE =
    "Đang ghi hai luồng camera và preview.";
inline constexpr std::string_view CAMERA2_FAILED_MESSAGE =
    "Camera 2 không khởi động được, phiên vẫn ghi bằng camera 1.";
inline constexpr std::string_view STOPPED_MESSAGE = "Đã dừng camera, đang ghép video ở nền.";
inline constexpr std::string_view STOP_FAILED_MESSAGE =
    "Phiên quay đã kết thúc với trạng thái lỗi.";

namespace body {
std::expected<records::ActiveSession, records::CommandError> start_recording(
    const Caller& caller, base::EventSink& events, const records::StartRecordingRequest& request);
std::expected<records::ActiveSession, records::CommandError> stop_recording(
    const Caller& caller, base::EventSink& events, const records::StopRecordingRequest& request);
std::expected<std::vector<records::ActiveSession>, records::CommandError> get_active_sessions(
    const Caller& caller);
std::expected<std::optional<records::RecordingPreview>, std::string> get_recording_preview(
    const Caller& caller, std::string_view session_id, std::string_view camera_id);
}  // namespace body

// Only the signed-in employee may start a recording, in their own name.
inline constexpr Command start_recording{"start_recording", CommandThread::Task, SIGNED_IN,
                                         &body::start_recording};
// Anybody signed in may stop any session; the background merge starts after a stop.
inline constexpr Command stop_recording{"stop_recording", CommandThread::Task, SIGNED_IN,
                                        &body::stop_recording};
inline constexpr Command get_active_sessions{"get_active_sessions", CommandThread::Task, SIGNED_IN,
                                             &body::get_active_sessions};
// Nothing: the session has no such camera.
inline constexpr Command get_recording_preview{"get_recording_preview", CommandThread::Task,
                                               SIGNED_IN, &body::get_recording_preview};

CommandTable recording_commands();

}  // namespace lumetra::commands
