#pragma once
// The statuses of a packing session, of its stored video and of a merge job,
// as the program names them and as they are stored (the name is the text).
// Which moves between them the program makes is moves.h's concern.

#include <array>
#include <optional>
#include <string_view>

namespace lumetra::application {

enum class SessionStatus {
  Draft,
  Validating,
  Ready,
  Starting,
  Recording,
  Stopping,
  Processing,
  Completed,
  ValidationFailed,
  StartFailed,
  ProcessingFailed,
  Interrupted,
  CameraError,
  DiskFull,
  Cancelled,
};

inline constexpr std::array<SessionStatus, 15> ALL_SESSION_STATUSES = {
    SessionStatus::Draft,       SessionStatus::Validating,       SessionStatus::Ready,
    SessionStatus::Starting,    SessionStatus::Recording,        SessionStatus::Stopping,
    SessionStatus::Processing,  SessionStatus::Completed,        SessionStatus::ValidationFailed,
    SessionStatus::StartFailed, SessionStatus::ProcessingFailed, SessionStatus::Interrupted,
    SessionStatus::CameraError, SessionStatus::DiskFull,         SessionStatus::Cancelled,
};

// Where a completed session's final video is.
enum class StorageStatus { Local, Uploaded, Missing, Deleted };

enum class JobStatus { Pending, Running, Succeeded, Failed };

inline constexpr std::array<JobStatus, 4> ALL_JOB_STATUSES = {
    JobStatus::Pending, JobStatus::Running, JobStatus::Succeeded, JobStatus::Failed};

// The stored texts.
std::string_view status_text(SessionStatus status);
std::string_view status_text(StorageStatus status);
std::string_view status_text(JobStatus status);

// The status a stored text names (exact match), nothing for any other text.
std::optional<SessionStatus> parse_session_status(std::string_view text);
std::optional<StorageStatus> parse_storage_status(std::string_view text);
std::optional<JobStatus> parse_job_status(std::string_view text);

// Starting, Recording and Stopping: at most one such session per workstation.
bool is_active_status(SessionStatus status);
// Whether a session no longer records: every status but the active ones and
// the three before a start (Draft, Validating, Ready).
bool recording_has_ended(SessionStatus status);
// The text form for a stored status; an unknown text has not ended.
bool recording_has_ended(std::string_view status);

// The active statuses as an SQL list, for statements that select the active set.
inline constexpr std::string_view ACTIVE_STATUSES = "('Starting', 'Recording', 'Stopping')";

}  // namespace lumetra::application
