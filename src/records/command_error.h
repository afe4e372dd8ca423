#pragma once
// The error object {code, message, recoverable} of the sign-in and recording
// commands, and the error kinds of the recording commands.

#include <string>
#include <string_view>

#include "records/json_write.h"

namespace lumetra::records {

// The error value that a failing sign-in or recording command replies.
struct CommandError {
  std::string code{};     // upper-case with underscores, fixed per error kind
  std::string message{};  // the kind's fixed English text
  bool recoverable = true;
  friend bool operator==(const CommandError&, const CommandError&) = default;
};

// {"code","message","recoverable"} in that order.
WireJson to_json_value(const CommandError& error);

// The failures of start_recording, stop_recording and get_active_sessions, in this order.
enum class RecordingError {
  InvalidTrackingCode,
  DuplicateActiveSession,
  DuplicateCameraDevice,
  Unauthorized,
  InvalidRequest,
  LowDiskSpace,
  CameraNotConfigured,
  WorkstationNotConfigured,
  WorkstationMismatch,
  FfmpegStartFailed,
  NotRecording,
  StopTimeout,
  FfprobeFailed,
  Storage,
};

// The kind's code; InvalidRequest, NotRecording and Storage share another kind's code.
std::string_view recording_error_code(RecordingError error);
// The kind's own English text (also its text form); it tells the sharing kinds apart.
std::string_view recording_error_message(RecordingError error);
// The error object of a recording error; always recoverable.
CommandError to_command_error(RecordingError error);
// The JSON error value of a recording error, as the recording commands reply it.
WireJson encode_command_error(RecordingError error);

}  // namespace lumetra::records
