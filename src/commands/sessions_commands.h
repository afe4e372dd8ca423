#pragma once
// The commands of the session history: search, protection, opening the final
// video or its folder, and reprocessing. Each checks the signed-in employee's
// role first and fails with one plain text.

#include <expected>
#include <string>

#include "records/requests.h"
#include "records/results.h"
#include "state/app_state.h"

namespace lumetra::commands {

// Every active employee.
std::expected<records::SessionPage, std::string> search_sessions(
    const state::AppState& state, const records::SearchSessionsRequest& request);
// Managers and administrators.
std::expected<void, std::string> protect_session(const state::AppState& state,
                                                 const std::string& session_id, bool is_protected);
// Every active employee.
std::expected<void, std::string> open_session_video(const state::AppState& state,
                                                    const std::string& session_id);
std::expected<void, std::string> open_session_folder(const state::AppState& state,
                                                     const std::string& session_id);
// Managers and administrators.
std::expected<void, std::string> retry_processing(const state::AppState& state,
                                                  const std::string& session_id);

}  // namespace lumetra::commands
