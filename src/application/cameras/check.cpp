/*
 * Runs two kinds of camera trial and answers with a JPEG data URL. The local trial records a short
 * clip with FFmpeg, has ffprobe accept it, cuts one frame out of it and reads that picture back;
 * the source trial takes a snapshot straight from the source and asks ffprobe for its dimensions
 * and codec. Once a file path is chosen, the steps that can fail sit in a lambda, so the clean-up
 * after it runs whichever step stopped. Child processes go through one time-limited helper, and
 * the error text of a failed run is replaced by a fixed message.
 */
#include "application/cameras/check.h"

#include <chrono>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <variant>

#include "application/auth/access.h"
#include "application/cameras/cameras.h"
#include "application/recording/camera_input.h"
#include "base/text.h"
#include "infrastructure/capture/input_args.h"
#include "infrastructure/ffmpeg/ffprobe_format.h"
#include "infrastructure/ffmpeg/process_runner.h"
#include "platform/file_read.h"

namespace lumetra::application {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// The clip itself lasts 3 seconds, so this limit leaves about 12 for opening the device and
// finishing the file.
constexpr seconds CLIP_LIMIT{15};
constexpr seconds PROBE_LIMIT{10};
constexpr seconds FRAME_LIMIT{10};
constexpr seconds SNAPSHOT_LIMIT{20};

std::unexpected<std::string> fail(std::string_view text) {
  return std::unexpected(std::string(text));
}

// The captured text matters only for the ffprobe calls; the FFmpeg calls use the result as a yes
// or no.
std::expected<std::string, std::string> run(const fs::path& program, seconds limit,
                                            std::vector<std::string> args) {
  return ffmpeg::run_captured_process({limit, program, std::move(args)});
}

// Deletes an entry whose status can be read; false when that deletion fails.
bool remove_test_file(const fs::path& path) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  // A file that an earlier failed step never wrote leaves here, so a missing entry counts as
  // removed.
  if (error || !fs::exists(status)) return true;
  return fs::remove(path, error) && !error;
}

// The view borrows from `source`, which has to outlive it.
std::string_view source_text(const state::CameraSource& source) {
  if (const auto* rtsp = std::get_if<state::CameraSource::Rtsp>(&source.value)) return rtsp->url;
  return std::get<state::CameraSource::Usb>(source.value).device_name;
}

// The entries requested are the ones parse_ffprobe_stream looks up, so the two have to change
// together.
std::vector<std::string> picture_probe_args(const fs::path& picture) {
  return {"-v",  "error",         "-select_streams",
          "v:0", "-show_entries", "stream=width,height,codec_name",
          "-of", "json",          capture::path_argument(picture)};
}

}  // namespace

std::optional<StreamPicture> parse_ffprobe_stream(std::string_view report) {
  // With exceptions switched off, malformed text comes back as a discarded value, which the next
  // line turns into "no picture".
  const auto json = nlohmann::json::parse(report, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const auto streams = json.find("streams");
  if (streams == json.end() || !streams->is_array() || streams->empty()) return std::nullopt;
  const nlohmann::json& first = streams->front();
  if (!first.is_object()) return std::nullopt;
  const auto dimension = [&first](const char* key) -> std::optional<std::uint32_t> {
    const auto it = first.find(key);
    if (it == first.end() || !it->is_number_integer()) return std::nullopt;
    // The JSON library stores non-negative integers as unsigned and negative ones as signed, so
    // this test separates them. The range check comes before the cast: 4294967296 is refused
    // instead of wrapping to 0.
    if (it->is_number_unsigned()) {
      const auto value = it->get<std::uint64_t>();
      if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
      return static_cast<std::uint32_t>(value);
    }
    return std::nullopt;  // a negative integer
  };
  const auto width = dimension("width");
  const auto height = dimension("height");
  if (!width || !height) return std::nullopt;
  const auto codec = first.find("codec_name");
  return StreamPicture{
      *width, *height,
      codec != first.end() && codec->is_string() ? codec->get<std::string>() : std::string("khác")};
}

// Keeps the account out of the name given to the test file. With the authority "u:p@cam" the "@"
// is at index 3, so four characters are erased and "cam" stays. Searching from the right also
// removes an account that itself contains an "@".
std::string source_file_name(const state::CameraSource& source) {
  std::string text(source_text(source));
  if (!std::holds_alternative<state::CameraSource::Rtsp>(source.value)) return text;
  const auto slashes = text.find("//");
  if (slashes == std::string::npos) return text;
  const std::size_t host_start = slashes + 2;
  const auto path_start = text.find('/', host_start);
  const std::string_view authority = std::string_view(text).substr(
      host_start, path_start == std::string::npos ? std::string::npos : path_start - host_start);
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return text;
  return text.erase(host_start, at + 1);
}

bool is_rtsp_address(std::string_view url) {
  return capture::is_openable_rtsp_address(url);
}

std::vector<std::string> build_camera_test_clip_args(const std::vector<std::string>& input,
                                                     const fs::path& clip) {
  // Standing before the input, "-t 3" limits how much is read from the camera. The ultrafast
  // preset keeps the encoding cheap, as the clip only has to prove that the mode works.
  std::vector<std::string> args{"-hide_banner", "-t", "3"};
  args.insert(args.end(), input.begin(), input.end());
  args.insert(args.end(), {"-an", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "35",
                           "-pix_fmt", "yuv420p", "-f", "matroska", capture::path_argument(clip)});
  return args;
}

// The height -2 follows the aspect ratio, rounded to an even number: a 1920x1080 clip gives
// 960x540. "-y" keeps FFmpeg from asking before it overwrites a file.
std::vector<std::string> build_test_frame_args(const fs::path& clip, const fs::path& picture) {
  return {"-hide_banner", "-y",   "-i", capture::path_argument(clip),   "-frames:v", "1", "-vf",
          "scale=960:-2", "-q:v", "4",  capture::path_argument(picture)};
}

std::expected<records::CameraTestResult, std::string> run_camera_test(
    const state::AppState& state, std::string_view actor, std::string_view device_name,
    std::uint32_t width, std::uint32_t height, std::uint32_t fps) {
  // The trimmed copy is the name used from here on, for the device, the file name and the audit
  // record.
  const std::string name(base::trim_white_space(device_name));
  if (name.empty() || name.size() > MAX_CAMERA_NAME_BYTES) return fail(CAMERA_NAME_INVALID_TEXT);
  if (width == 0 || height == 0 || fps == 0) return fail(MODE_INVALID_TEXT);
  auto active = count_active_sessions(state);
  if (!active) return std::unexpected(active.error());
  if (*active > 0) return fail(TEST_WHILE_RECORDING_TEXT);
  // Only a gate: missing tools are reported before the camera's modes are checked, and the lambda
  // below obtains the paths for itself.
  if (auto tools = require_media_tools(state); !tools) return std::unexpected(tools.error());
  const capture::CaptureBackend& backend = *state.recording.capture;
  if (!capture::check_camera_mode(backend, name, width, height, fps)) {
    return fail(MODE_NOT_OFFERED_TEXT);
  }
  auto clip = camera_test_file_path(state, name);
  if (!clip) return std::unexpected(clip.error());
  // The copy keeps the clip path intact, because replace_extension changes the path it is called
  // on. Both files share one unique stem.
  const fs::path picture = fs::path(*clip).replace_extension("jpg");

  // Each return leaves only the lambda, so the first failure is kept while the clean-up below
  // still runs.
  auto outcome = [&]() -> std::expected<std::string, std::string> {
    auto ffmpeg = require_ffmpeg(state);
    if (!ffmpeg) return std::unexpected(ffmpeg.error());
    auto ffprobe = require_ffprobe(state);
    if (!ffprobe) return std::unexpected(ffprobe.error());
    auto input = backend.input_args(name, width, height, fps);
    if (!input || !run(*ffmpeg, CLIP_LIMIT, build_camera_test_clip_args(*input, *clip))) {
      return fail(CLIP_OPEN_FAILED_TEXT);
    }
    auto report = run(*ffprobe, PROBE_LIMIT, ffmpeg::build_probe_source_args(*clip));
    // A successful FFmpeg exit is not enough; the clip must also pass the ffprobe format check
    // before a frame is taken from it.
    if (!report || !ffmpeg::ffprobe_format_ok(*report)) return fail(CLIP_INVALID_TEXT);
    if (!run(*ffmpeg, FRAME_LIMIT, build_test_frame_args(*clip, picture))) {
      return fail(FRAME_EXTRACT_FAILED_TEXT);
    }
    auto bytes = platform::read_whole_file(picture);
    if (!bytes) return fail(TEST_PICTURE_UNREADABLE_TEXT);
    return jpeg_data_url(*bytes);
  }();

  // The clip first: when it stays, the picture stays beside it for a look.
  const bool cleaned = remove_test_file(*clip) && remove_test_file(picture);
  // The order sets which message wins: a failed test hides a failed clean-up, and a failed
  // clean-up hides a good picture. The audit event comes last, so it is written only after both
  // succeeded, and a failure to write it fails the whole test.
  if (!outcome) return std::unexpected(outcome.error());
  if (!cleaned) return fail(TEST_FILES_KEPT_TEXT);
  if (auto audited = write_audit_event(state, {actor, "CAMERA_TEST_PASSED", "camera", name});
      !audited) {
    return std::unexpected(audited.error());
  }
  return records::CameraTestResult{std::move(*outcome)};
}

std::expected<records::SourceTestResult, std::string> run_source_test(
    const state::AppState& state, const state::CameraSource& source, std::uint32_t width,
    std::uint32_t height, std::uint32_t fps) {
  if (base::trim_white_space(source_text(source)).empty()) return fail(SOURCE_EMPTY_TEXT);
  const auto* rtsp = std::get_if<state::CameraSource::Rtsp>(&source.value);
  auto active = count_active_sessions(state);
  if (!active) return std::unexpected(active.error());
  // Active sessions block only a local device; a network camera may be tried while they run. The
  // count is still read first for both, so a storage failure refuses either kind.
  if (*active > 0 && rtsp == nullptr) return fail(TRY_WHILE_RECORDING_TEXT);
  auto ffmpeg = require_ffmpeg(state);
  if (!ffmpeg) return std::unexpected(ffmpeg.error());
  auto ffprobe = require_ffprobe(state);
  if (!ffprobe) return std::unexpected(ffprobe.error());
  // No clip is recorded in this test. The path supplies the folder and the unique stem from which
  // the picture's name is made.
  auto clip = camera_test_file_path(state, source_file_name(source));
  if (!clip) return std::unexpected(clip.error());
  const fs::path picture = fs::path(*clip).replace_extension("jpg");

  auto outcome = [&]() -> std::expected<records::SourceTestResult, std::string> {
    // Only a stream address reaches FFmpeg: typed text such as "file:" or
    // "http:" would make it read local files or other servers.
    if (rtsp != nullptr && !is_rtsp_address(rtsp->url)) return fail(SOURCE_OPEN_FAILED_TEXT);
    auto args = build_snapshot_args(source, width, height, fps, picture, *state.recording.capture);
    if (!args) return fail(SOURCE_OPEN_FAILED_TEXT);
    if (rtsp != nullptr) {
      // Before the input, after the network time-out.
      const auto input = std::find(args->begin(), args->end(), "-rtsp_transport");
      // FFmpeg applies an option to the next file named after it, so the whitelist governs the
      // camera input only when it precedes it.
      args->insert(input, {"-protocol_whitelist", std::string(RTSP_PROTOCOL_WHITELIST)});
    }
    if (!run(*ffmpeg, SNAPSHOT_LIMIT, std::move(*args))) return fail(SOURCE_OPEN_FAILED_TEXT);
    // The size and codec in the answer are what ffprobe read from the picture, not the values
    // requested. A failed probe and an unusable report both end as an invalid picture.
    auto report = run(*ffprobe, PROBE_LIMIT, picture_probe_args(picture));
    const auto stream = report ? parse_ffprobe_stream(*report) : std::nullopt;
    if (!stream) return fail(SOURCE_PICTURE_INVALID_TEXT);
    auto bytes = platform::read_whole_file(picture);
    if (!bytes) return fail(SOURCE_PICTURE_UNREADABLE_TEXT);
    return records::SourceTestResult{jpeg_data_url(*bytes), stream->width, stream->height,
                                     stream->codec};
  }();
  // The result of the removal is not used, so a picture that stays behind does not change the
  // answer, unlike in run_camera_test.
  remove_test_file(picture);
  return outcome;
}

}  // namespace lumetra::application
