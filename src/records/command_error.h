#pragma once
// The error object {code, message, recoverable} of the sign-in and recording
// commands, and the error kinds of the recording commands.

#include <string>
#include <string_view>
#include <utility>

#include "records/json_write.h"

namespace lumetra::records {

// The error value that a failing sign-in or recording command replies.
struct CommandError {
  std::string code{};     // upper-case with underscores, fixed per error kind
  std::string message{};  // the kind's fixed English text
  bool recoverable = true;
  // What went wrong underneath (a database's own text, say), for the log
  // only: never part of the reply, nor of what makes two errors equal.
  std::string cause{};
  friend bool operator==(const CommandError& a, const CommandError& b) {
    return a.code == b.code && a.message == b.message && a.recoverable == b.recoverable;
  }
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

// A recording failure: its kind, which alone decides the reply, and what
// caused it when the kind does not say (the database error behind a Storage
// failure), kept for the log.
struct RecordingFailure {
  RecordingFailure(RecordingError failure_kind, std::string failure_cause = {})
      : kind(failure_kind), cause(std::move(failure_cause)) {}
  RecordingError kind;
  std::string cause;
  friend bool operator==(const RecordingFailure& failure, RecordingError kind) {
    return failure.kind == kind;
  }
};

// The kind's code; InvalidRequest, NotRecording and Storage share another kind's code.
std::string_view recording_error_code(RecordingError error);
// The kind's own English text (also its text form); it tells the sharing kinds apart.
std::string_view recording_error_message(RecordingError error);
// The error object of a recording error; always recoverable.
CommandError to_command_error(RecordingError error);
// The same, carrying the failure's cause for the log.
CommandError to_command_error(const RecordingFailure& failure);
// The JSON error value of a recording error, as the recording commands reply it.
WireJson encode_command_error(RecordingError error);

}  // namespace lumetra::records
