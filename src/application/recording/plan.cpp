#include "application/recording/plan.h"

#include <system_error>

#include "application/recording/camera_input.h"
#include "base/expected.h"
#include "base/text.h"
#include "infrastructure/capture/camera_args.h"
#include "platform/storage_path.h"

namespace lumetra::application {
namespace {

namespace fs = std::filesystem;

bool tracking_code_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

}  // namespace

std::string normalize_code(std::string_view text) {
  return base::trim_and_ascii_upper(text);
}

std::expected<std::string, TrackingCodeRefusal> normalize_recording_tracking_code(
    std::string_view text) {
  std::string code = base::trim_and_ascii_upper(text);
  if (code.empty()) return base::fail(TrackingCodeRefusal::Empty);
  if (code.size() > MAX_TRACKING_CODE_BYTES) return base::fail(TrackingCodeRefusal::TooLong);
  for (char c : code) {
    if (!tracking_code_char(c)) return base::fail(TrackingCodeRefusal::InvalidCharacter);
  }
  return code;
}

bool workstations_unconfigured(const std::vector<state::Workstation>& workstations) {
  for (const state::Workstation& workstation : workstations) {
    const std::string code = normalize_code(workstation.code);
    if (!code.empty() && code != "UNCONFIGURED") return false;
  }
  return true;
}

std::vector<CameraOutput> camera_outputs(const state::Workstation& plan,
                                         const fs::path& session_folder) {
  std::vector<CameraOutput> outputs;
  if (plan.camera1.enabled) outputs.push_back({"cam1", plan.camera1, session_folder / "cam1.mkv"});
  if (plan.camera2.enabled) outputs.push_back({"cam2", plan.camera2, session_folder / "cam2.mkv"});
  return outputs;
}

fs::path preview_image_path(const fs::path& camera_file) {
  std::string text = camera_file.string();
  const auto dot = text.rfind('.');
  if (dot != std::string::npos) text.resize(dot);
  return text + "-preview.jpg";
}

ffmpeg::RecordPlan record_plan(const state::CameraSettings& camera, const fs::path& camera_file,
                               const std::vector<std::string>& available_encoders) {
  return {camera_input(camera), camera_file, preview_image_path(camera_file), available_encoders};
}

std::expected<std::vector<std::string>, std::string> build_recording_args(
    const state::CameraSettings& camera, const fs::path& camera_file,
    const std::vector<std::string>& available_encoders, const capture::CaptureBackend& backend) {
  return capture::build_record_args(record_plan(camera, camera_file, available_encoders), backend);
}

std::expected<fs::path, std::string> check_source_in_session_root(const fs::path& root,
                                                                  std::string_view session_id,
                                                                  std::string_view camera_file) {
  const fs::path folder = root / session_id;
  auto resolved = platform::resolve_inside_root(folder, camera_file);
  if (!resolved) return base::fail(std::string("source path outside session root"));
  std::error_code ec;
  const fs::file_status status = fs::status(*resolved, ec);
  if (ec) return base::fail(ec.message());
  if (!fs::exists(status)) {
    return base::fail(std::make_error_code(std::errc::no_such_file_or_directory).message());
  }
  if (!fs::is_regular_file(status) || fs::file_size(*resolved, ec) == 0 || ec) {
    return base::fail(std::string("source file missing or empty"));
  }
  return *resolved;
}

std::expected<void, std::string> validate_recorded_source(const state::RecordingService& recording,
                                                          std::string_view session_id,
                                                          std::string_view camera_file) {
  LUMETRA_TRY(fs::path canonical, check_source_in_session_root(recording.settings.storage.temp_root,
                                                               session_id, camera_file));
  if (!recording.prober) return base::fail(std::string("ffprobe is missing"));
  return recording.prober->probe_source_file(canonical);
}

}  // namespace lumetra::application
