/*
 * Checks the signed-in employee's role before passing each session history request to the
 * application layer. The role check also supplies the employee code, which the operations other
 * than search receive as the actor. A refused check returns its text at once, so the application
 * call behind it does not run.
 */
#include "commands/sessions_commands.h"

#include "application/auth/access.h"
#include "application/history/search.h"
#include "application/history/sessions.h"
#include "application/recording/retry.h"
#include "base/expected.h"

namespace lumetra::commands {

std::expected<records::SessionPage, std::string> search_sessions(
    const state::AppState& state, const records::SearchSessionsRequest& request) {
  // Only success or refusal matters here; the employee code is discarded because the search takes
  // no actor.
  LUMETRA_TRY_VOID(application::require_role(state, application::ALL_ROLES));
  return application::search_sessions(state.pool, request);
}

std::expected<void, std::string> protect_session(const state::AppState& state,
                                                 const std::string& session_id, bool is_protected) {
  // The actor comes from the role check and not from a parameter, so a caller of this function
  // cannot name somebody else.
  LUMETRA_TRY(std::string actor, application::require_role(state, application::MANAGER_ROLES));
  return application::protect_session(state, actor, session_id, is_protected);
}

std::expected<void, std::string> open_session_video(const state::AppState& state,
                                                    const std::string& session_id) {
  // Opening a video needs an actor too, so the code is kept even though every role may pass.
  LUMETRA_TRY(std::string actor, application::require_role(state, application::ALL_ROLES));
  return application::open_session_video(state, actor, session_id);
}

std::expected<void, std::string> open_session_folder(const state::AppState& state,
                                                     const std::string& session_id) {
  LUMETRA_TRY(std::string actor, application::require_role(state, application::ALL_ROLES));
  return application::open_session_folder(state, actor, session_id);
}

std::expected<void, std::string> retry_processing(const state::AppState& state,
                                                  const std::string& session_id) {
  // MANAGER_ROLES, as for protect_session; the check must stay ahead of the call, which takes the
  // actor as given.
  LUMETRA_TRY(std::string actor, application::require_role(state, application::MANAGER_ROLES));
  return application::retry_processing(state, actor, session_id);
}

}  // namespace lumetra::commands
