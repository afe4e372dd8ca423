#pragma once
// What the history screen does to one recorded session besides searching:
// protect it from the retention clean-up, and show its final video, or the
// folder that holds it, with the desktop's default application. Each fails
// with one plain Vietnamese text that the UI shows as it is.
//
// The role check belongs to the command; these take the actor it returned.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "state/app_state.h"

namespace lumetra::application {

inline constexpr std::string_view SESSION_NOT_FOUND_TEXT = "Không tìm thấy phiên đóng gói.";
inline constexpr std::string_view NO_FINAL_VIDEO_TEXT = "Phiên này chưa có video hoàn tất.";
inline constexpr std::string_view VIDEO_NOT_LOCAL_TEXT = "Video không còn ở kho lưu trữ cục bộ.";
inline constexpr std::string_view VIDEO_PATH_INVALID_TEXT = "Đường dẫn video không hợp lệ.";
inline constexpr std::string_view VIDEO_FILE_MISSING_TEXT = "Không tìm thấy tệp video cục bộ.";
inline constexpr std::string_view VIDEO_FOLDER_MISSING_TEXT = "Không tìm thấy thư mục video.";
inline constexpr std::string_view VIDEO_OPEN_FAILED_TEXT =
    "Không thể mở video bằng ứng dụng mặc định.";

// Sets the flag whatever the session's status (the same value again counts:
// updated_at moves on), then writes SESSION_PROTECTED or SESSION_UNPROTECTED.
// The id is matched exactly as given.
std::expected<void, std::string> protect_session(const state::AppState& state,
                                                 std::string_view actor,
                                                 std::string_view session_id, bool is_protected);

// The canonical path of a local final video inside `video_root`; checks, in
// this order: storage status exactly "Local", a stored path, the path inside
// the root, an existing regular file (links followed).
std::expected<std::filesystem::path, std::string> resolve_local_video(
    const std::filesystem::path& video_root, std::string_view storage_status,
    const std::optional<std::string>& final_video_path);

// The resolved final video of a Completed session, against the video root of
// the running settings.
std::expected<std::filesystem::path, std::string> find_final_video(const state::AppState& state,
                                                                   std::string_view session_id);

// Open the video, or the folder directly holding it, then write VIDEO_OPENED
// or VIDEO_FOLDER_OPENED. When that audit row fails the storage text is
// returned although the viewer has already been started.
std::expected<void, std::string> open_session_video(const state::AppState& state,
                                                    std::string_view actor,
                                                    std::string_view session_id);
std::expected<void, std::string> open_session_folder(const state::AppState& state,
                                                     std::string_view actor,
                                                     std::string_view session_id);

}  // namespace lumetra::application
