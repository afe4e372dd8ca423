// The recording error kinds reach the UI as {code, message, recoverable}
// with their fixed texts; three kinds share another kind's code.

#include "records/command_error.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace lumetra::records;

// Code and message are checked separately and then through to_command_error, which must join the
// same pair. Each kind in the table is marked recoverable.
TEST(RecordingErrors, EveryKindHasItsCodeAndMessage) {
  const struct {
    RecordingError kind;
    const char* code;
    const char* message;
  } table[] = {
      {RecordingError::InvalidTrackingCode, "INVALID_TRACKING_CODE", "invalid tracking code"},
      {RecordingError::DuplicateActiveSession, "DUPLICATE_ACTIVE_SESSION",
       "an active session already exists for this workstation"},
      {RecordingError::DuplicateCameraDevice, "DUPLICATE_CAMERA_DEVICE",
       "two-camera recording requires two different camera devices"},
      {RecordingError::Unauthorized, "UNAUTHORIZED", "unauthorized recording request"},
      {RecordingError::InvalidRequest, "INVALID_TRACKING_CODE", "invalid recording request"},
      {RecordingError::LowDiskSpace, "LOW_DISK_SPACE", "low disk space"},
      {RecordingError::CameraNotConfigured, "CAMERA_NOT_CONFIGURED", "camera 1 must be enabled"},
      {RecordingError::WorkstationNotConfigured, "WORKSTATION_NOT_CONFIGURED",
       "workstation is not configured"},
      {RecordingError::WorkstationMismatch, "WORKSTATION_MISMATCH",
       "request workstation does not match this workstation"},
      {RecordingError::FfmpegStartFailed, "FFMPEG_START_FAILED", "failed to start ffmpeg"},
      {RecordingError::NotRecording, "FFMPEG_STOP_TIMEOUT", "session is not recording"},
      {RecordingError::StopTimeout, "FFMPEG_STOP_TIMEOUT", "ffmpeg stop timed out"},
      {RecordingError::FfprobeFailed, "FFPROBE_FAILED", "ffprobe failed"},
      {RecordingError::Storage, "FFMPEG_START_FAILED", "recording storage error"},
  };
  // Collecting the texts in sets counts distinct values, which shows sharing that a row-by-row
  // comparison would pass over.
  std::set<std::string> codes;
  std::set<std::string> messages;
  for (const auto& row : table) {
    EXPECT_EQ(recording_error_code(row.kind), row.code) << row.message;
    EXPECT_EQ(recording_error_message(row.kind), row.message);
    EXPECT_EQ(to_command_error(row.kind), (CommandError{row.code, row.message, true}));
    codes.insert(row.code);
    messages.insert(row.message);
  }
  // There are 14 kinds. InvalidRequest shares a code with InvalidTrackingCode, NotRecording with
  // StopTimeout, and Storage with FfmpegStartFailed, which leaves 14 - 3 = 11 codes. The messages
  // are all different, so the message still tells such a pair apart. A new kind needs a row and
  // both counts adjusted.
  EXPECT_EQ(codes.size(), 11u);
  EXPECT_EQ(messages.size(), 14u);
}

// The dumped text is compared, so key order and the unquoted boolean count too, not just the
// values.
TEST(RecordingErrors, EncodeAsTheErrorObjectInKeyOrder) {
  EXPECT_EQ(
      encode_command_error(RecordingError::Storage).dump(),
      R"({"code":"FFMPEG_START_FAILED","message":"recording storage error","recoverable":true})");
  EXPECT_EQ(
      encode_command_error(RecordingError::NotRecording).dump(),
      R"({"code":"FFMPEG_STOP_TIMEOUT","message":"session is not recording","recoverable":true})");
  EXPECT_EQ(
      encode_command_error(RecordingError::Unauthorized).dump(),
      R"({"code":"UNAUTHORIZED","message":"unauthorized recording request","recoverable":true})");
  // An error built by hand keeps its own recoverable flag; the encoder does not force it to true.
  EXPECT_EQ(to_json_value(CommandError{"PIN_INVALID", "PIN invalid", false}).dump(),
            R"({"code":"PIN_INVALID","message":"PIN invalid","recoverable":false})");
}

// The cause travels inside the error object so that it can be logged, while the encoded reply must
// not show it.
TEST(RecordingErrors, AFailuresCauseIsKeptForTheLogButNeverReplied) {
  const CommandError error =
      to_command_error(RecordingFailure(RecordingError::Storage, "database or disk is full"));
  EXPECT_EQ(error.cause, "database or disk is full");
  // Equality leaves the cause out: the left side carries the database text, the right side was
  // made from the bare kind, and they still compare equal. A test that cares about the cause has
  // to compare that field itself, as above.
  EXPECT_EQ(error, to_command_error(RecordingError::Storage));
  // The reply is identical to one made without a cause, so no key or text of the cause appears in
  // it.
  EXPECT_EQ(to_json_value(error).dump(), encode_command_error(RecordingError::Storage).dump());
}

}  // namespace
