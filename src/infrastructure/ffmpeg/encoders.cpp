/*
 * Finds the H.264 encoders that work on this machine by running FFmpeg as a child process. One run
 * lists the encoders, each line is parsed for a video encoder name, and the known hardware names
 * among them are tried in parallel on a tiny synthetic clip. The software encoder is then added on
 * the strength of the listing alone. A launch that fails, a timeout or a bad exit drops a
 * candidate instead of raising an error.
 */
#include "infrastructure/ffmpeg/encoders.h"

#include <algorithm>
#include <chrono>
#include <expected>

#include "base/utf8.h"
#include "infrastructure/ffmpeg/text.h"

namespace lumetra::ffmpeg {
namespace {

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_hardware_encoder(std::string_view name) {
  return std::ranges::find(HARDWARE_H264_ENCODERS, name) != std::end(HARDWARE_H264_ENCODERS);
}

// A hung driver must not hang start-up: a listing or smoke test that runs
// longer is killed and counts as failed.
constexpr std::chrono::seconds DETECTION_LIMIT{30};

// Runs FFmpeg and returns its standard output, or nothing when it cannot be
// started or waited for, or runs past the limit. The exit code does not matter.
std::optional<std::string> run_listing(const std::filesystem::path& ffmpeg,
                                       std::vector<std::string> arguments,
                                       platform::ProcessLauncher& launcher) {
  platform::ProcessSpec spec;
  spec.program = ffmpeg;
  spec.arguments = std::move(arguments);
  spec.stdout_target = platform::OutputTarget::pipe();
  spec.stderr_target = platform::OutputTarget::pipe();
  auto child = launcher.launch(spec);
  if (!child) return std::nullopt;
  auto status = child->wait_until(platform::deadline_after(DETECTION_LIMIT));
  // Gives up when the wait itself fails, when the limit passes without an exit status, or when the
  // output cannot be read to its end.
  if (!status || !*status || !child->drain_output()) return std::nullopt;
  return child->take_stdout();
}

// Only launches the test and does not wait, so that several can be under way at once. A failed
// launch travels in the returned value and is counted as a failed test by probe_passed().
std::expected<platform::ChildProcess, std::string> start_probe(
    const std::filesystem::path& ffmpeg, std::string_view encoder,
    platform::ProcessLauncher& launcher) {
  platform::ProcessSpec spec;
  spec.program = ffmpeg;
  spec.arguments = build_encoder_test_args(encoder);
  return launcher.launch(spec);
}

bool probe_passed(std::expected<platform::ChildProcess, std::string>& child,
                  const std::optional<platform::Deadline>& deadline) {
  if (!child) return false;
  // Past the limit the handle's release kills the child.
  auto status = child->wait_until(deadline);
  // Unlike the listing, a test has to exit with success, not merely finish in time.
  return status && *status && (*status)->success();
}

}  // namespace

// The input is a generated 128x128 source cut to one frame and the output goes to the null muxer,
// so the test needs no media file and leaves none behind.
std::vector<std::string> build_encoder_test_args(std::string_view encoder) {
  return {"-hide_banner",
          "-loglevel",
          "error",
          "-f",
          "lavfi",
          "-i",
          "nullsrc=s=128x128:d=0.1",
          "-frames:v",
          "1",
          "-c:v",
          std::string(encoder),
          "-f",
          "null",
          "-"};
}

// A row such as "V....D libx264 ..." has a six-character flag word starting with V, and its second
// word is the name. The legend row "V..... = Video" passes the flag test too, and is turned away
// because "=" is not a letter or digit.
std::optional<std::string> parse_encoder_line(std::string_view line) {
  const std::vector<std::string_view> words = split_whitespace(line);
  if (words.size() < 2) return std::nullopt;
  if (words[0].size() != 6 || words[0].front() != 'V') return std::nullopt;
  if (!is_ascii_alnum(words[1].front())) return std::nullopt;
  return std::string(words[1]);
}

bool probe_encoder(const std::filesystem::path& ffmpeg, std::string_view encoder,
                   platform::ProcessLauncher& launcher) {
  auto child = start_probe(ffmpeg, encoder, launcher);
  return probe_passed(child, platform::deadline_after(DETECTION_LIMIT));
}

std::vector<std::string> keep_working_hw_encoders(const std::filesystem::path& ffmpeg,
                                                  const std::vector<std::string>& names,
                                                  platform::ProcessLauncher& launcher) {
  // The tests run side by side: start-up waits for the slowest one, not for
  // their sum.
  std::vector<std::string> tried;
  std::vector<std::expected<platform::ChildProcess, std::string>> children;
  for (const std::string& name : names) {
    if (!is_hardware_encoder(name)) continue;
    tried.push_back(name);
    // A child is stored even when its launch failed, which keeps `children` and `tried` matched
    // index by index.
    children.push_back(start_probe(ffmpeg, name, launcher));
  }
  // One deadline is shared by all tests: if the first takes 10 s to finish, the second has about
  // 20 s left, not a fresh 30. Results are collected in launch order, so the order of `names` is
  // kept whichever test ends first.
  const auto deadline = platform::deadline_after(DETECTION_LIMIT);
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (probe_passed(children[i], deadline)) kept.push_back(tried[i]);
  }
  return kept;
}

std::vector<std::string> detect_video_encoders(const std::filesystem::path& ffmpeg,
                                               platform::ProcessLauncher& launcher) {
  const auto listing = run_listing(ffmpeg, {"-hide_banner", "-encoders"}, launcher);
  if (!listing) return {};
  std::vector<std::string> listed;
  const std::string text = base::decode_utf8_lossy(*listing);
  for (std::string_view line : split_lines(text)) {
    if (auto name = parse_encoder_line(line)) listed.push_back(std::move(*name));
  }
  std::vector<std::string> usable = keep_working_hw_encoders(ffmpeg, listed, launcher);
  // Added last, so it follows the hardware encoders wherever FFmpeg listed it: libx264 listed
  // before a working h264_nvenc still gives h264_nvenc, libx264.
  if (std::ranges::find(listed, SOFTWARE_H264_ENCODER) != listed.end()) {
    usable.emplace_back(SOFTWARE_H264_ENCODER);
  }
  return usable;
}

}  // namespace lumetra::ffmpeg
