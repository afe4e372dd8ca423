/*
 * Runs the recording calls on the application state and an event emitter, turning each
 * RecordingFailure into a CommandError. Start looks up the signed-in employee itself and emits the
 * status events; stop passes the emitter on and emits nothing here. The preview call returns its
 * plain text error as it comes.
 */
#include "commands/recording_commands.h"

#include "application/recording/queries.h"
#include "application/recording/start.h"
#include "application/recording/stop.h"
#include "base/text.h"

namespace lumetra::commands {
namespace {

using records::RecordingError;

// The reply is the failure's kind alone; its cause rides along for the log.
std::unexpected<records::CommandError> reply_error(const records::RecordingFailure& failure) {
  return std::unexpected(records::to_command_error(failure));
}

}  // namespace

std::expected<records::ActiveSession, records::CommandError> start_recording(
    const state::AppState& state, base::EventEmitter& events,
    const records::StartRecordingRequest& request) {
  // The lookup can fail in its own right, and that failure is the reply; a mismatch of codes
  // further down is always Unauthorized.
  auto signed_in = application::current_employee_code(state);
  if (!signed_in) return reply_error(signed_in.error());
  const std::string employee_code = base::trim_and_ascii_upper(*signed_in);
  // Both sides are trimmed and upper-cased, so "nv01 " and "NV01" are the same employee.
  if (employee_code != base::trim_and_ascii_upper(request.employee_code)) {
    return reply_error(RecordingError::Unauthorized);
  }
  auto view = application::start_recording_session(state.recording, request, employee_code);
  if (!view) return reply_error(view.error());
  base::emit_recording_status(events, view->id, view->status, RECORDING_STARTED_MESSAGE);
  // The second camera's failure does not fail the start: the session is returned as usual, and the
  // page gets a second message with the same id and status.
  if (view->error_message == application::CAMERA2_START_FAILED_MESSAGE) {
    base::emit_recording_status(events, view->id, view->status, CAMERA2_FAILED_MESSAGE);
  }
  return *view;
}

std::expected<records::ActiveSession, records::CommandError> stop_recording(
    const state::AppState& state, base::EventEmitter& events,
    const records::StopRecordingRequest& request) {
  // The emitter goes along because status events of a stop are left to the application layer.
  auto view = application::stop_recording_session(state, events, request);
  if (!view) return reply_error(view.error());
  return *view;
}

std::expected<std::vector<records::ActiveSession>, records::CommandError> get_active_sessions(
    const state::AppState& state) {
  auto sessions = application::list_active_sessions(state);
  if (!sessions) return reply_error(sessions.error());
  return *sessions;
}

std::expected<std::optional<records::RecordingPreview>, std::string> get_recording_preview(
    const state::AppState& state, std::string_view session_id, std::string_view camera_id) {
  return application::recording_preview(state, session_id, camera_id);
}

}  // namespace lumetra::commands
