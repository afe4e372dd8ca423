#pragma once
// The view of one packing session that the recording commands reply, built
// from its stored row. Absent values are left out of its JSON (no null), and
// it carries the seconds elapsed since the start, read from the clock.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "records/json_write.h"

namespace lumetra::records {

// One packing session as the session-view queries read it; every value is text as stored.
struct SessionRow {
  std::string id{};
  std::string tracking_code{};
  std::string status{};
  std::string started_at{};
  std::string workstation_code{};
  std::optional<std::string> camera1_source_path{};
  std::optional<std::string> camera2_source_path{};
  std::optional<std::string> final_video_path{};
  std::optional<std::string> error_code{};
  std::optional<std::string> error_message{};
  std::optional<std::string> order_code{};
};

// Reply of start_recording and stop_recording, element of get_active_sessions.
struct ActiveSession {
  std::string id{};
  std::string tracking_code{};
  std::optional<std::string> order_code{};
  std::string workstation_code{};
  std::string status{};
  std::string started_at{};
  std::uint64_t elapsed_seconds = 0;
  std::optional<std::string> final_video_path{};
  std::optional<std::string> error_code{};
  std::optional<std::string> error_message{};
  friend bool operator==(const ActiveSession&, const ActiveSession&) = default;
};

// The stored error codes that the view passes through; any other code is left out.
inline constexpr std::array<std::string_view, 16> KNOWN_ERROR_CODES = {
    "INVALID_TRACKING_CODE", "DUPLICATE_ACTIVE_SESSION",
    "CAMERA_NOT_CONFIGURED", "WORKSTATION_NOT_CONFIGURED",
    "WORKSTATION_MISMATCH",  "CAMERA_NOT_FOUND",
    "CAMERA_DEVICE_BUSY",    "FFMPEG_NOT_FOUND",
    "FFMPEG_START_FAILED",   "FFMPEG_STOP_TIMEOUT",
    "FFPROBE_FAILED",        "MERGE_FAILED",
    "LOW_DISK_SPACE",        "PATH_OUTSIDE_STORAGE_ROOT",
    "UNAUTHORIZED",          "PIN_INVALID"};

// Gives the current time in whole Unix seconds (UTC).
using UnixSecondsClock = std::function<std::int64_t()>;

// The system clock in whole Unix seconds, rounded down.
std::int64_t system_unix_seconds();

// The view of `row` at the current system time.
ActiveSession build_active_session_view(const SessionRow& row);
// The view of `row`; `now` is read only when the start time parses.
ActiveSession build_active_session_view(const SessionRow& row, const UnixSecondsClock& now);

// Compact-JSON value: keys in field order, absent optional keys left out.
WireJson to_json_value(const ActiveSession& session);

}  // namespace lumetra::records
