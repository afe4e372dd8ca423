#pragma once
// Sending a session whose merge failed, or whose recording was cut off,
// through the merge again, while one of its camera files is still on disk.

#include <expected>
#include <string>
#include <string_view>

#include "state/app_state.h"

namespace lumetra::application {

inline constexpr std::string_view NOT_RETRYABLE_TEXT = "Phiên này chưa thể thử xử lý lại.";

// In one transaction: the session (ProcessingFailed or Interrupted, with a
// camera file that is a regular file inside the running temporary root) goes
// back to Processing with its error cleared; every merge job of it is reset to
// PENDING with no attempts (one is created when it has none); the audit row
// PROCESSING_RETRY_REQUESTED is written. After the commit one merge run is
// started in the background and not waited for. NOT_RETRYABLE_TEXT, or the
// storage failure text, with nothing changed. The id is matched exactly.
std::expected<void, std::string> retry_processing(const state::AppState& state,
                                                  std::string_view actor,
                                                  std::string_view session_id);

}  // namespace lumetra::application
