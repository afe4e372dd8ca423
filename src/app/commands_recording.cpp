/*
 * Connects the recording commands to their bodies. Starting and stopping also hand over the shell,
 * while the two queries need just the application state. The queries build their replies by hand,
 * because one returns a list and the other a value that may be absent.
 */
#include "app/command_entries.h"
#include "app/command_reply.h"
#include "base/expected.h"
#include "commands/recording_commands.h"
#include "records/active_session.h"
#include "records/requests.h"
#include "records/results.h"

namespace lumetra::app {
namespace {

CommandResult start_recording(const CommandContext& context, const records::CommandArgs& args) {
  LUMETRA_TRY(auto request, records::extract_start_recording_request_arg(args));
  return reply_with(commands::start_recording(context.state(), context.shell, request));
}

CommandResult stop_recording(const CommandContext& context, const records::CommandArgs& args) {
  LUMETRA_TRY(auto request, records::extract_stop_recording_request_arg(args));
  return reply_with(commands::stop_recording(context.state(), context.shell, request));
}

CommandResult get_active_sessions(const CommandContext& context, const records::CommandArgs&) {
  auto sessions = commands::get_active_sessions(context.state());
  if (!sessions) return std::unexpected(error_value(sessions.error()));
  // Starts as an array, so with no active sessions the page receives [] and not null and can loop
  // over the reply without a special case.
  Json list = Json::array();
  for (const records::ActiveSession& session : *sessions) {
    list.push_back(records::to_json_value(session));
  }
  return list;
}

CommandResult get_recording_preview(const CommandContext& context,
                                    const records::CommandArgs& args) {
  LUMETRA_TRY(auto session_id,
              records::extract_string_arg("get_recording_preview", "sessionId", args));
  LUMETRA_TRY(auto camera_id,
              records::extract_string_arg("get_recording_preview", "cameraId", args));
  // The outcome has two layers: the outer one tells failure from success, the inner one whether
  // there is a preview at all.
  auto preview = commands::get_recording_preview(context.state(), session_id, camera_id);
  if (!preview) return std::unexpected(error_value(preview.error()));
  // No preview is a normal answer, sent as null and not as an error. This check must come before
  // the double dereference below, which needs both layers filled.
  if (!*preview) return Json(nullptr);
  return Json(records::to_json_value(**preview));
}

}  // namespace

CommandTable recording_command_entries() {
  return {
      {"start_recording", CommandThread::Task, start_recording},
      {"stop_recording", CommandThread::Task, stop_recording},
      {"get_active_sessions", CommandThread::Task, get_active_sessions},
      {"get_recording_preview", CommandThread::Task, get_recording_preview},
  };
}

}  // namespace lumetra::app
