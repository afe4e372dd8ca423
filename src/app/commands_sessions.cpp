/*
 * Connects the session history commands to their bodies. Search answers with records through
 * reply_with; the other four act on one session named by its id and answer through null_reply. A
 * malformed argument ends a wrapper before its body is called.
 */
#include "app/command_entries.h"
#include "app/command_reply.h"
#include "base/expected.h"
#include "commands/sessions_commands.h"
#include "records/requests.h"
#include "records/results.h"

namespace lumetra::app {
namespace {

// Serves bodies that succeed without a value. reply_with can't take them, because it converts the
// dereferenced outcome and a void expected has nothing to convert. The error text becomes the
// failure reply.
CommandResult null_reply(const std::expected<void, std::string>& outcome) {
  if (!outcome) return std::unexpected(error_value(outcome.error()));
  return Json(nullptr);
}

CommandResult search_sessions(const CommandContext& context, const records::CommandArgs& args) {
  LUMETRA_TRY(auto request, records::extract_search_sessions_request_arg(args));
  return reply_with(commands::search_sessions(context.state(), request));
}

CommandResult protect_session(const CommandContext& context, const records::CommandArgs& args) {
  LUMETRA_TRY(auto session_id, records::extract_string_arg("protect_session", "sessionId", args));
  // One command covers both directions: true and false are passed on alike. The flag is read after
  // the id, so a bad id is refused first.
  LUMETRA_TRY(bool is_protected, records::extract_bool_arg("protect_session", "protected", args));
  return null_reply(commands::protect_session(context.state(), session_id, is_protected));
}

CommandResult open_session_video(const CommandContext& context, const records::CommandArgs& args) {
  LUMETRA_TRY(auto session_id,
              records::extract_string_arg("open_session_video", "sessionId", args));
  // Null tells the page that the body reported no error; it carries no path or other detail about
  // what was opened.
  return null_reply(commands::open_session_video(context.state(), session_id));
}

CommandResult open_session_folder(const CommandContext& context, const records::CommandArgs& args) {
  LUMETRA_TRY(auto session_id,
              records::extract_string_arg("open_session_folder", "sessionId", args));
  return null_reply(commands::open_session_folder(context.state(), session_id));
}

// The reply reflects just what the body returns for this session id; the wrapper itself does no
// waiting or polling.
CommandResult retry_processing(const CommandContext& context, const records::CommandArgs& args) {
  LUMETRA_TRY(auto session_id, records::extract_string_arg("retry_processing", "sessionId", args));
  return null_reply(commands::retry_processing(context.state(), session_id));
}

}  // namespace

// All five entries run as tasks, including the two that open something, so their bodies must not
// count on being on the main thread.
CommandTable session_command_entries() {
  return {
      {"search_sessions", CommandThread::Task, search_sessions},
      {"protect_session", CommandThread::Task, protect_session},
      {"open_session_video", CommandThread::Task, open_session_video},
      {"open_session_folder", CommandThread::Task, open_session_folder},
      {"retry_processing", CommandThread::Task, retry_processing},
  };
}

}  // namespace lumetra::app
