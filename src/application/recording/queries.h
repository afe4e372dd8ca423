#pragma once
// What the recording commands read: the sessions being started, recorded or
// stopped, the path of one camera's live preview image, and whether a session
// has ended.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/db/pool.h"
#include "records/active_session.h"
#include "records/command_error.h"
#include "records/results.h"
#include "state/app_state.h"

namespace lumetra::application {

// Oldest first.
std::expected<std::vector<records::ActiveSession>, records::RecordingFailure> list_active_sessions(
    const state::AppState& state);

// The preview path of camera "cam1" or "cam2" (trimmed, any case) of the
// session, inside its session folder; nothing when the session has no such
// camera. Errors are the page's texts.
std::expected<std::optional<records::RecordingPreview>, std::string> recording_preview(
    const state::AppState& state, std::string_view session_id, std::string_view camera_id);

// The status of a session that has ended (so that the page is told how a
// failed stop left it); nothing while it is still active or cannot be read.
std::optional<std::string> ended_session_status(const db::Pool& pool, std::string_view session_id);

}  // namespace lumetra::application
