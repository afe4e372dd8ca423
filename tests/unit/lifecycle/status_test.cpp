// The status texts and what they say about a session.

#include "application/lifecycle/status.h"

#include <gtest/gtest.h>

namespace lumetra::application {
namespace {

// Matching is exact, so a different case or a trailing space is not recognised. Such unknown
// texts, and the empty one, count as not ended. "Processing" counts as ended because only the
// recording has to be over, not the work that follows.
TEST(RecordingHasEnded, OnlyTheNineEndedStatuses) {
  for (const char* ended : {"DiskFull", "Completed", "Cancelled", "Processing", "StartFailed",
                            "Interrupted", "CameraError", "ValidationFailed", "ProcessingFailed"}) {
    EXPECT_TRUE(recording_has_ended(ended)) << ended;
  }
  for (const char* open : {"Starting", "Recording", "Stopping", "Draft", "Validating", "Ready",
                           "completed", "Completed ", ""}) {
    EXPECT_FALSE(recording_has_ended(open)) << open;
  }
}

TEST(StatusText, EveryStatusReadsBackFromItsTextAndNothingElseDoes) {
  for (SessionStatus status : ALL_SESSION_STATUSES) {
    EXPECT_EQ(parse_session_status(status_text(status)), status) << status_text(status);
  }
  for (JobStatus status : ALL_JOB_STATUSES) {
    EXPECT_EQ(parse_job_status(status_text(status)), status) << status_text(status);
  }
  // These values are listed by hand, so a new storage status is tested only once it is added here.
  for (StorageStatus status : {StorageStatus::Local, StorageStatus::Uploaded,
                               StorageStatus::Missing, StorageStatus::Deleted}) {
    EXPECT_EQ(parse_storage_status(status_text(status)), status) << status_text(status);
  }
  // Reading back would still succeed if a text changed on both sides at once; these literals pin
  // the actual spelling, which for jobs is upper case.
  EXPECT_EQ(status_text(SessionStatus::ProcessingFailed), "ProcessingFailed");
  EXPECT_EQ(status_text(JobStatus::Succeeded), "SUCCEEDED");
  EXPECT_FALSE(parse_session_status("recording"));
  EXPECT_FALSE(parse_job_status("pending"));
  EXPECT_FALSE(parse_storage_status(""));
}

}  // namespace
}  // namespace lumetra::application
