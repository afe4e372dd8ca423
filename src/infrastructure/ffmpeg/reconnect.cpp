#include "infrastructure/ffmpeg/reconnect.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "base/expected.h"
#include "infrastructure/ffmpeg/recorder.h"

namespace lumetra::ffmpeg {
namespace {

namespace fs = std::filesystem;

// Tells when a run stopped making progress: the preview image is replaced 8
// times a second while frames arrive.
class StallWatch {
 public:
  StallWatch(fs::path preview, const ReconnectOptions& options)
      : preview_(std::move(preview)), options_(options) {}

  void new_run() {
    last_progress_ = options_.clock();
    seen_ = written_at(preview_);
  }

  bool stalled() {
    auto now = options_.clock();
    auto written = written_at(preview_);
    if (written != seen_) {
      seen_ = written;
      last_progress_ = now;
    }
    return now - last_progress_ >= options_.stall_limit;
  }

 private:
  static std::optional<fs::file_time_type> written_at(const fs::path& path) {
    std::error_code ec;
    auto time = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return time;
  }

  fs::path preview_;
  const ReconnectOptions& options_;
  std::chrono::steady_clock::time_point last_progress_{};
  std::optional<fs::file_time_type> seen_;
};

}  // namespace

std::chrono::nanoseconds reconnect_backoff(std::uint32_t n) {
  return std::chrono::seconds(1LL << std::min<std::uint32_t>(n, 4));
}

std::vector<std::string> part_paths(const std::vector<std::string>& arguments,
                                    const fs::path& camera_file, std::uint32_t n) {
  const std::string camera_text = camera_file.string();
  const std::string part_text = part_file_path(camera_file, n).string();
  std::vector<std::string> out = arguments;
  for (std::string& argument : out) {
    if (argument == camera_text) argument = part_text;
  }
  return out;
}

void StopSignal::send() {
  {
    std::lock_guard lock(mutex_);
    sent_ = true;
  }
  changed_.notify_all();
}

bool StopSignal::wait_for(std::chrono::nanoseconds wait) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, wait, [this] { return sent_; });
}

std::expected<void, std::string> run_recorder_supervisor(SupervisedRecorder recorder,
                                                         StopSignal& stop,
                                                         const ReconnectOptions& options,
                                                         const MediaProber* join_prober) {
  std::vector<fs::path> parts{recorder.camera_file};
  std::uint32_t failures = 0;
  auto run_start = options.clock();
  StallWatch watch(recorder.arguments.empty() ? fs::path() : fs::path(recorder.arguments.back()),
                   options);
  watch.new_run();
  std::expected<void, std::string> result;

  for (;;) {
    auto ended = recorder.child.try_wait();
    if (!ended) return base::fail(ended.error());  // the FFmpeg goes with its handle; no join
    if (!*ended) {
      if (stop.wait_for(options.poll)) {
        // The stream may have dropped while we waited: its FFmpeg has ended,
        // or is ending, and no longer reads the quit line. What it wrote is
        // complete, as at a stop during the back-off, so it gets the same
        // time to end as one that takes the line, however it ends.
        result = stop_ffmpeg_child(recorder.child, options.stop_limit,
                                   ClosedQuitLine::wait_for_end);
        break;
      }
      // Ends the run; the next look finds it ended and restarts it.
      if (watch.stalled()) (void)stop_ffmpeg_child(recorder.child, options.stop_limit);
      continue;
    }

    failures = options.clock() - run_start < options.quick_run ? failures + 1 : 0;
    if (stop.wait_for(options.backoff(failures == 0 ? 0 : failures - 1))) break;

    const auto part = static_cast<std::uint32_t>(parts.size());
    auto restarted = spawn_recorder_process(
        recorder.program, part_paths(recorder.arguments, recorder.camera_file, part),
        recorder.log_path);
    if (restarted) {
      parts.push_back(part_file_path(recorder.camera_file, part));
      recorder.child = std::move(*restarted);
    } else {
      // The ended FFmpeg stays the child: the next look counts it again.
      if (stop.wait_for(options.backoff(failures))) break;
      ++failures;
    }
    run_start = options.clock();
    watch.new_run();
  }

  join_parts(recorder.program, join_prober, parts, recorder.camera_file);
  return result;
}

}  // namespace lumetra::ffmpeg
