/*
 * Runs one external program under a time limit, either ffprobe for its JSON report or FFmpeg for a
 * merge. Both probes build an argument list, capture the report through the same helper and hand
 * it to a parser, one for the figures and one for success or error. A merge captures no output and
 * is judged by its exit status alone.
 */
#include "infrastructure/ffmpeg/media_tool.h"

#include "base/expected.h"
#include "infrastructure/ffmpeg/process_runner.h"

namespace lumetra::ffmpeg {

namespace {
constexpr CapturedRunTexts FFPROBE_RUN_TEXTS{"ffprobe failed", "ffprobe timed out"};
}  // namespace

std::vector<std::string> build_probe_media_args(const std::filesystem::path& path) {
  return {"-v",
          "error",
          "-show_entries",
          "format=duration,size:stream=codec_name,width,height,avg_frame_rate",
          "-of",
          "json",
          path.string()};
}

// Asks for no stream entries, since the source check needs only the duration and size.
std::vector<std::string> build_probe_source_args(const std::filesystem::path& path) {
  return {"-v", "error", "-show_entries", "format=duration,size", "-of", "json", path.string()};
}

std::expected<std::string, std::string> MediaTool::run_ffprobe(
    std::vector<std::string> arguments) const {
  ProcessInvocation invocation{timeout_, program_, std::move(arguments)};
  return run_captured_process_with(invocation, FFPROBE_RUN_TEXTS, *launcher_);
}

std::expected<MediaInfo, std::string> MediaTool::probe_media(
    const std::filesystem::path& path) const {
  LUMETRA_TRY(std::string report, run_ffprobe(build_probe_media_args(path)));
  return parse_ffprobe_format(report);
}

std::expected<void, std::string> MediaTool::probe_source_file(
    const std::filesystem::path& path) const {
  LUMETRA_TRY(std::string report, run_ffprobe(build_probe_source_args(path)));
  return ffprobe_format_ok(report);
}

std::expected<void, std::string> MediaTool::merge(const std::vector<std::string>& arguments,
                                                  const std::filesystem::path&) const {
  platform::ProcessSpec spec{.program = program_, .arguments = arguments};
  LUMETRA_TRY(platform::ChildProcess child, launcher_->launch(spec));
  // The deadline is worked out after the launch, so the time taken to start FFmpeg does not count
  // against the limit.
  LUMETRA_TRY(std::optional<platform::ExitStatus> status,
              child.wait_until(platform::deadline_after(timeout_)));
  // No status means the deadline passed with FFmpeg still running. It is killed before the timeout
  // is reported so that it does not go on writing the output; if the kill fails, that error is
  // returned instead.
  if (!status) {
    LUMETRA_TRY_VOID(child.kill());
    return base::fail("ffmpeg merge timed out");
  }
  if (!status->success()) return base::fail("ffmpeg merge failed");
  return {};
}

}  // namespace lumetra::ffmpeg
