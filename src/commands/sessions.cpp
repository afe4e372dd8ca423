/*
 * Forwards the session history commands to the application layer and returns its results
 * unchanged. The bodies test no role themselves; the permitted roles stand in the Command
 * constants, so a body called directly is unguarded by this code. The table at the end joins each
 * constant to the readers that produce its body's arguments.
 */
#include "commands/sessions.h"

#include "application/history/search.h"
#include "application/history/sessions.h"
#include "application/recording/retry.h"
#include "commands/entry.h"

namespace lumetra::commands {

namespace body {

std::expected<records::SessionPage, std::string> search_sessions(
    const Caller& caller, const records::SearchSessionsRequest& request) {
  // The caller's role and employee code are not passed on, so a search limited by employee would
  // need another parameter here.
  return application::search_sessions(caller.state.pool, request);
}

std::expected<void, std::string> protect_session(const Caller& caller,
                                                 const std::string& session_id, bool is_protected) {
  return application::protect_session(caller.state, caller.employee_code, session_id, is_protected);
}

std::expected<void, std::string> open_session_video(const Caller& caller,
                                                    const std::string& session_id) {
  return application::open_session_video(caller.state, caller.employee_code, session_id);
}

std::expected<void, std::string> open_session_folder(const Caller& caller,
                                                     const std::string& session_id) {
  return application::open_session_folder(caller.state, caller.employee_code, session_id);
}

std::expected<void, std::string> retry_processing(const Caller& caller,
                                                  const std::string& session_id) {
  return application::retry_processing(caller.state, caller.employee_code, session_id);
}

}  // namespace body

CommandTable session_commands() {
  // Readers stand in the order of the body's parameters after the caller: protect_session takes
  // "sessionId" first and "protected" second.
  return {
      entry(search_sessions, record(records::extract_search_sessions_request_arg)),
      entry(protect_session, text("sessionId"), flag("protected")),
      entry(open_session_video, text("sessionId")),
      entry(open_session_folder, text("sessionId")),
      entry(retry_processing, text("sessionId")),
  };
}

}  // namespace lumetra::commands
