/*
 * Starts, stops and lists recording sessions and serves their previews for a signed-in caller.
 * Start and stop do the work in the application layer, then emit the session's status to the page
 * and return the same view as the reply. A stop also posts the background merge, which goes on
 * reporting after the command has replied.
 */
#include "commands/recording.h"

#include "application/merge/tasks.h"
#include "application/recording/queries.h"
#include "application/recording/start.h"
#include "application/recording/stop.h"
#include "base/text.h"
#include "commands/entry.h"

namespace lumetra::commands {
namespace {

using records::RecordingError;

// The reply is the failure's kind alone; its cause rides along for the log.
std::unexpected<records::CommandError> reply_error(const records::RecordingFailure& failure) {
  return std::unexpected(records::to_command_error(failure));
}

}  // namespace

namespace body {

std::expected<records::ActiveSession, records::CommandError> start_recording(
    const Caller& caller, base::EventSink& events, const records::StartRecordingRequest& request) {
  // Both codes are normalised before they are compared, so " nv01 " in the request matches a
  // signed-in "NV01". The normalised form is also what the session is started with.
  const std::string employee_code = base::trim_and_ascii_upper(caller.employee_code);
  if (employee_code != base::trim_and_ascii_upper(request.employee_code)) {
    return reply_error(RecordingError::Unauthorized);
  }
  auto view = application::start_recording_session(caller.state.recording, request, employee_code);
  if (!view) return reply_error(view.error());
  base::emit_recording_status(events, view->id, view->status, RECORDING_STARTED_MESSAGE);
  // A session whose second camera failed is still a successful start; the view's error text is
  // what tells it apart. The warning goes out after the started message, so it is the later of the
  // two on the page.
  if (view->error_message == application::CAMERA2_START_FAILED_MESSAGE) {
    base::emit_recording_status(events, view->id, view->status, CAMERA2_FAILED_MESSAGE);
  }
  return *view;
}

std::expected<records::ActiveSession, records::CommandError> stop_recording(
    const Caller& caller, base::EventSink& events, const records::StopRecordingRequest& request) {
  const db::Pool& pool = caller.state.recording.pool;
  auto view = application::stop_recording_session(caller.state, request);
  if (!view) {
    // A failed stop may still have ended the session. Then the page is told its final status,
    // under the request's id since there is no view; otherwise the error reply is all it gets.
    if (auto ended = application::ended_session_status(pool, request.session_id)) {
      base::emit_recording_status(events, request.session_id, *ended, STOP_FAILED_MESSAGE);
    }
    return reply_error(view.error());
  }
  // Emitted before the merge is posted, so the page hears of the stop ahead of anything the merge
  // reports. The merge gets the sink's handle rather than the sink, as it can outlive this call.
  // The outcome of posting is discarded: the stop succeeds either way.
  base::emit_recording_status(events, view->id, view->status, STOPPED_MESSAGE);
  (void)application::post_stop_task(events.handle(), caller.state.processing, request.session_id,
                                    pool);
  return *view;
}

std::expected<std::vector<records::ActiveSession>, records::CommandError> get_active_sessions(
    const Caller& caller) {
  auto sessions = application::list_active_sessions(caller.state);
  if (!sessions) return reply_error(sessions.error());
  return *sessions;
}

std::expected<std::optional<records::RecordingPreview>, std::string> get_recording_preview(
    const Caller& caller, std::string_view session_id, std::string_view camera_id) {
  return application::recording_preview(caller.state, session_id, camera_id);
}

}  // namespace body

CommandTable recording_commands() {
  // Readers stand in the order of the body's parameters after the caller. page_events fills the
  // sink parameter and takes nothing from the page's arguments.
  return {
      entry(start_recording, page_events(), record(records::extract_start_recording_request_arg)),
      entry(stop_recording, page_events(), record(records::extract_stop_recording_request_arg)),
      entry(get_active_sessions),
      entry(get_recording_preview, text("sessionId"), text("cameraId")),
  };
}

}  // namespace lumetra::commands
