/*
 * Maps each recording error kind to a fixed code and message, and builds the reply object from
 * them. kind_text is the single table behind the code, the message and the CommandError, so these
 * cannot disagree. A failure's cause travels along in the CommandError but is left behind when the
 * JSON is written.
 */
#include "records/command_error.h"

namespace lumetra::records {

namespace {

// Both views point at string literals, so they outlive the struct and can be returned from the
// functions below.
struct KindText {
  std::string_view code;
  std::string_view message;
};

// Three kinds report another kind's code on purpose: the UI keys its
// handling on these eleven codes, and the message still names the kind.
KindText kind_text(RecordingError error) {
  // There is no default case, which lets a compiler warn when a new kind is added without its
  // text.
  switch (error) {
    case RecordingError::InvalidTrackingCode:
      return {"INVALID_TRACKING_CODE", "invalid tracking code"};
    case RecordingError::DuplicateActiveSession:
      return {"DUPLICATE_ACTIVE_SESSION", "an active session already exists for this workstation"};
    case RecordingError::DuplicateCameraDevice:
      return {"DUPLICATE_CAMERA_DEVICE",
              "two-camera recording requires two different camera devices"};
    case RecordingError::Unauthorized:
      return {"UNAUTHORIZED", "unauthorized recording request"};
    case RecordingError::InvalidRequest:
      return {"INVALID_TRACKING_CODE", "invalid recording request"};
    case RecordingError::LowDiskSpace:
      return {"LOW_DISK_SPACE", "low disk space"};
    case RecordingError::CameraNotConfigured:
      return {"CAMERA_NOT_CONFIGURED", "camera 1 must be enabled"};
    case RecordingError::WorkstationNotConfigured:
      return {"WORKSTATION_NOT_CONFIGURED", "workstation is not configured"};
    case RecordingError::WorkstationMismatch:
      return {"WORKSTATION_MISMATCH", "request workstation does not match this workstation"};
    case RecordingError::FfmpegStartFailed:
      return {"FFMPEG_START_FAILED", "failed to start ffmpeg"};
    // Same code as StopTimeout, so only the message separates a session that was not recording
    // from a stop that ran out of time.
    case RecordingError::NotRecording:
      return {"FFMPEG_STOP_TIMEOUT", "session is not recording"};
    case RecordingError::StopTimeout:
      return {"FFMPEG_STOP_TIMEOUT", "ffmpeg stop timed out"};
    case RecordingError::FfprobeFailed:
      return {"FFPROBE_FAILED", "ffprobe failed"};
    case RecordingError::Storage:
      return {"FFMPEG_START_FAILED", "recording storage error"};
  }
  // Reached only by a value that is none of the enumerators; it answers as Storage does.
  return {"FFMPEG_START_FAILED", "recording storage error"};
}

}  // namespace

// Writes three of the four fields: cause may hold a database's own text and must stay out of the
// reply.
WireJson to_json_value(const CommandError& error) {
  WireJson out = WireJson::object();
  out["code"] = error.code;
  out["message"] = error.message;
  out["recoverable"] = error.recoverable;
  return out;
}

std::string_view recording_error_code(RecordingError error) {
  return kind_text(error).code;
}

std::string_view recording_error_message(RecordingError error) {
  return kind_text(error).message;
}

CommandError to_command_error(RecordingError error) {
  const KindText text = kind_text(error);
  return CommandError{std::string(text.code), std::string(text.message), true};
}

// The kind alone fills code, message and recoverable; the cause is added afterwards, so it cannot
// alter the reply.
CommandError to_command_error(const RecordingFailure& failure) {
  CommandError error = to_command_error(failure.kind);
  error.cause = failure.cause;
  return error;
}

WireJson encode_command_error(RecordingError error) {
  return to_json_value(to_command_error(error));
}

}  // namespace lumetra::records
