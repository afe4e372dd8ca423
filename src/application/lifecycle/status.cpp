/*
 * Converts statuses between their enums and stored texts, and groups session statuses by phase of
 * recording. The status_text switches hold the only mapping here: parsing walks a list of statuses
 * and compares each one's text, so both directions agree as long as every status is in its list.
 * The text form of recording_has_ended parses first and then asks the enum form.
 */
#include "application/lifecycle/status.h"

namespace lumetra::application {
namespace {

// A linear, case-sensitive search: "PENDING" gives JobStatus::Pending, "pending" gives nothing.
template <class Status, std::size_t N>
std::optional<Status> parse(std::string_view text, const std::array<Status, N>& all) {
  for (Status status : all) {
    if (status_text(status) == text) return status;
  }
  return std::nullopt;
}

// A storage status missing from this list could be written as text but not parsed back.
constexpr std::array<StorageStatus, 4> ALL_STORAGE_STATUSES = {
    StorageStatus::Local, StorageStatus::Uploaded, StorageStatus::Missing, StorageStatus::Deleted};

}  // namespace

std::string_view status_text(SessionStatus status) {
  switch (status) {
    case SessionStatus::Draft:
      return "Draft";
    case SessionStatus::Validating:
      return "Validating";
    case SessionStatus::Ready:
      return "Ready";
    case SessionStatus::Starting:
      return "Starting";
    case SessionStatus::Recording:
      return "Recording";
    case SessionStatus::Stopping:
      return "Stopping";
    case SessionStatus::Processing:
      return "Processing";
    case SessionStatus::Completed:
      return "Completed";
    case SessionStatus::ValidationFailed:
      return "ValidationFailed";
    case SessionStatus::StartFailed:
      return "StartFailed";
    case SessionStatus::ProcessingFailed:
      return "ProcessingFailed";
    case SessionStatus::Interrupted:
      return "Interrupted";
    case SessionStatus::CameraError:
      return "CameraError";
    case SessionStatus::DiskFull:
      return "DiskFull";
    case SessionStatus::Cancelled:
      return "Cancelled";
  }
  // Reached only by a value outside the named statuses, such as one cast from an integer.
  return "Draft";
}

std::string_view status_text(StorageStatus status) {
  switch (status) {
    case StorageStatus::Local:
      return "Local";
    case StorageStatus::Uploaded:
      return "Uploaded";
    case StorageStatus::Missing:
      return "Missing";
    case StorageStatus::Deleted:
      return "Deleted";
  }
  return "Local";
}

std::string_view status_text(JobStatus status) {
  switch (status) {
    case JobStatus::Pending:
      return "PENDING";
    case JobStatus::Running:
      return "RUNNING";
    case JobStatus::Succeeded:
      return "SUCCEEDED";
    case JobStatus::Failed:
      return "FAILED";
  }
  return "PENDING";
}

std::optional<SessionStatus> parse_session_status(std::string_view text) {
  return parse(text, ALL_SESSION_STATUSES);
}

std::optional<StorageStatus> parse_storage_status(std::string_view text) {
  return parse(text, ALL_STORAGE_STATUSES);
}

std::optional<JobStatus> parse_job_status(std::string_view text) {
  return parse(text, ALL_JOB_STATUSES);
}

// Must stay in step with the SQL list ACTIVE_STATUSES, which names the same three as text.
bool is_active_status(SessionStatus status) {
  return status == SessionStatus::Starting || status == SessionStatus::Recording ||
         status == SessionStatus::Stopping;
}

// Written by exclusion, so Processing and Interrupted count as ended, and so would a newly added
// status unless it is named here.
bool recording_has_ended(SessionStatus status) {
  return !is_active_status(status) && status != SessionStatus::Draft &&
         status != SessionStatus::Validating && status != SessionStatus::Ready;
}

bool recording_has_ended(std::string_view status) {
  std::optional<SessionStatus> known = parse_session_status(status);
  // `known` is tested first, since an empty optional must not be dereferenced.
  return known && recording_has_ended(*known);
}

}  // namespace lumetra::application
