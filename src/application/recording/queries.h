#pragma once
// The two read-only recording commands' bodies: the sessions being started,
// recorded or stopped, and the path of one camera's live preview image.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/active_session.h"
#include "records/command_error.h"
#include "records/results.h"
#include "state/app_state.h"

namespace lumetra::application {

// Oldest first; any signed-in employee may list.
std::expected<std::vector<records::ActiveSession>, records::RecordingFailure> list_active_sessions(
    const state::AppState& state);

// The preview path of camera "cam1" or "cam2" (trimmed, any case) of the
// session, inside its session folder; nothing when the session has no such
// camera. Errors are the page's texts.
std::expected<std::optional<records::RecordingPreview>, std::string> recording_preview(
    const state::AppState& state, std::string_view session_id, std::string_view camera_id);

}  // namespace lumetra::application
