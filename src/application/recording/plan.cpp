/*
 * Turns request text and workstation settings into the values a recording runs on, and checks the
 * file it leaves behind. Codes are normalised first, then the enabled cameras are paired with
 * files in the session folder, and each pair becomes one FFmpeg command with two outputs, the
 * recording and the preview. Afterwards the file is resolved inside its session folder and checked
 * on disk before it is handed to the prober. The functions keep no state between calls.
 */
#include "application/recording/plan.h"

#include <system_error>

#include "application/recording/camera_input.h"
#include "base/expected.h"
#include "base/text.h"
#include "platform/storage_path.h"

namespace lumetra::application {
namespace {

namespace fs = std::filesystem;

// Lower-case letters are refused, so the text must be upper-cased before this test. Bytes of
// multi-byte UTF-8 characters match no range and are refused too.
bool tracking_code_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

bool is_rtsp(const state::CameraSource& source) {
  return std::holds_alternative<state::CameraSource::Rtsp>(source.value);
}

}  // namespace

std::string normalize_code(std::string_view text) {
  return base::trim_and_ascii_upper(text);
}

std::expected<std::string, TrackingCodeRefusal> normalize_recording_tracking_code(
    std::string_view text) {
  std::string code = base::trim_and_ascii_upper(text);
  if (code.empty()) return base::fail(TrackingCodeRefusal::Empty);
  // The length is taken after trimming and in bytes: 64 pass, 65 are refused.
  if (code.size() > MAX_TRACKING_CODE_BYTES) return base::fail(TrackingCodeRefusal::TooLong);
  for (char c : code) {
    if (!tracking_code_char(c)) return base::fail(TrackingCodeRefusal::InvalidCharacter);
  }
  return code;
}

bool workstations_unconfigured(const std::vector<state::Workstation>& workstations) {
  for (const state::Workstation& workstation : workstations) {
    const std::string code = normalize_code(workstation.code);
    // Normalising first makes " unconfigured " count as not set up. An empty list also falls
    // through to true.
    if (!code.empty() && code != "UNCONFIGURED") return false;
  }
  return true;
}

std::vector<CameraOutput> camera_outputs(const state::Workstation& plan,
                                         const fs::path& session_folder) {
  std::vector<CameraOutput> outputs;
  // With only camera 2 enabled the first entry is "cam2", so a caller that takes the front as
  // camera 1 must check camera1.enabled beforehand.
  if (plan.camera1.enabled) outputs.push_back({"cam1", plan.camera1, session_folder / "cam1.mkv"});
  if (plan.camera2.enabled) outputs.push_back({"cam2", plan.camera2, session_folder / "cam2.mkv"});
  return outputs;
}

fs::path preview_image_path(const fs::path& camera_file) {
  std::string text = camera_file.string();
  // Only the last dot counts: "s1/cam1.part1.mkv" becomes "s1/cam1.part1-preview.jpg", which keeps
  // the previews of different parts apart.
  const auto dot = text.rfind('.');
  if (dot != std::string::npos) text.resize(dot);
  return text + "-preview.jpg";
}

std::expected<std::vector<std::string>, std::string> build_recording_args(
    const state::CameraSettings& camera, const fs::path& camera_file,
    const std::vector<std::string>& available_encoders, const capture::CaptureBackend& backend) {
  LUMETRA_TRY(std::vector<std::string> input,
              build_input_args(camera.source, camera.width, camera.height, camera.fps, backend));
  const bool network = is_rtsp(camera.source);
  // "-y": a restart after a drop finds the preview already there, and an
  // overwrite question would read the stop's "q" as its answer.
  std::vector<std::string> args{"-y", "-hide_banner"};
  // Must come before the input arguments, because FFmpeg applies an input option to the next "-i".
  // The value is in microseconds, so 5000000 is 5 s.
  if (network) args.insert(args.end(), {"-timeout", "5000000"});
  args.insert(args.end(), input.begin(), input.end());
  args.insert(args.end(), {"-an", "-map", "0:v:0"});
  const std::vector<std::string> encoder = build_encoder_args(camera.source, available_encoders);
  args.insert(args.end(), encoder.begin(), encoder.end());
  // A pixel format can only be set on video that is encoded here; a copied network stream keeps
  // its own.
  if (!network) args.insert(args.end(), {"-pix_fmt", "yuv420p"});
  args.insert(args.end(), {"-f", "matroska", camera_file.string()});
  // FFmpeg's output options end with each output file, so the preview needs its own "-map" and is
  // scaled and encoded even when the recording is a copy. The -2 keeps the aspect ratio with an
  // even height: 1920x1080 gives 640x360.
  args.insert(args.end(), {"-map", "0:v:0", "-vf", "fps=8,scale=640:-2"});
  args.insert(args.end(), {"-q:v", "4", "-update", "1", "-atomic_writing", "1"});
  args.insert(args.end(), {"-f", "image2", preview_image_path(camera_file).string()});
  return args;
}

std::expected<fs::path, std::string> check_source_in_session_root(const fs::path& root,
                                                                  std::string_view session_id,
                                                                  std::string_view camera_file) {
  const fs::path folder = root / session_id;
  auto resolved = platform::resolve_inside_root(folder, camera_file);
  if (!resolved) return base::fail(std::string("source path outside session root"));
  std::error_code ec;
  // A missing file ends in the system's message whether it shows up through ec or only as a
  // not-found status below.
  const fs::file_status status = fs::status(*resolved, ec);
  if (ec) return base::fail(ec.message());
  if (!fs::exists(status)) {
    return base::fail(std::make_error_code(std::errc::no_such_file_or_directory).message());
  }
  // The order matters: the size is read only for a regular file, and a failed read returns the
  // largest value instead of 0, so ec has to be tested after it.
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
  // Tested after the file check, so a missing or empty recording is reported as such even without
  // a prober.
  if (!recording.prober) return base::fail(std::string("ffprobe is missing"));
  return recording.prober->probe_source_file(canonical);
}

}  // namespace lumetra::application
