/*
 * Starts a recording FFmpeg, decides who owns it and stops it on request. A start first outlasts
 * the early-exit watch; then the child goes either straight into a handle or, for an rtsp camera
 * with a matroska output, to a detached supervisor thread. That thread shares only a stop signal
 * with its handle and answers through a future. Both routes end a child through stop_ffmpeg_child,
 * the supervisor also for a stalled run.
 */
#include "infrastructure/ffmpeg/recorder.h"

#include <future>
#include <thread>
#include <utility>

#include "base/expected.h"

namespace lumetra::ffmpeg {
namespace {

namespace fs = std::filesystem;
using platform::ChildProcess;

std::string exited_with(const platform::ExitStatus& status) {
  return "ffmpeg exited with " + status.describe();
}

class PlainRecorderHandle final : public RecorderHandle {
 public:
  explicit PlainRecorderHandle(ChildProcess child) : child_(std::move(child)) {}

  std::expected<void, std::string> stop() override {
    if (!child_) return base::fail(std::string("recorder already stopped"));
    ChildProcess child = std::move(*child_);
    // A moved-from optional still holds a value, so only the reset makes a second stop fail at the
    // check above.
    child_.reset();
    return stop_ffmpeg_child(child);
  }

 private:
  std::optional<ChildProcess> child_;  // released unstopped: killed with it
};

// The supervisor runs on a thread of its own; the handle keeps the stop signal
// and the future of its result. Released unstopped, the handle sends the stop
// and lets the supervisor finish (and join) by itself.
class SupervisedRecorderHandle final : public RecorderHandle {
 public:
  SupervisedRecorderHandle(std::shared_ptr<StopSignal> signal,
                           std::future<std::expected<void, std::string>> result)
      : signal_(std::move(signal)), result_(std::move(result)) {}

  ~SupervisedRecorderHandle() override {
    // Null once stop() has run. The future comes from a promise, not std::async, so destroying it
    // does not wait for the supervisor.
    if (signal_) signal_->send();
  }

  std::expected<void, std::string> stop() override {
    if (!signal_) return base::fail(std::string("recorder already stopped"));
    // Moving the pointer out leaves signal_ null: a second stop fails above instead of calling
    // get() on a spent future.
    std::shared_ptr<StopSignal> signal = std::move(signal_);
    signal->send();
    // Blocks until the supervisor returns, which includes joining the parts.
    return result_.get();
  }

 private:
  std::shared_ptr<StopSignal> signal_;
  std::future<std::expected<void, std::string>> result_;
};

}  // namespace

std::expected<ChildProcess, std::string> spawn_recorder_process(
    const fs::path& program, const std::vector<std::string>& arguments, const fs::path& log_path,
    std::chrono::nanoseconds early_exit_watch) {
  const auto started = std::chrono::steady_clock::now();
  LUMETRA_TRY(ChildProcess child,
              ChildProcess::spawn({.program = program,
                                   .arguments = arguments,
                                   .stdin_mode = platform::StdinMode::pipe,
                                   .stdout_target = platform::OutputTarget::null_device(),
                                   .stderr_target = platform::OutputTarget::file_at(log_path),
                                   .on_program_death = platform::OnProgramDeath::terminate}));
  // Counted from before the spawn, so a spawn that takes 50 ms leaves 150 ms of a 200 ms watch.
  const auto deadline = started + early_exit_watch;
  for (;;) {
    // Looked at before the clock, so an exit during the last sleep still fails the start.
    LUMETRA_TRY(std::optional<platform::ExitStatus> status, child.try_wait());
    if (status) {
      if (status->success()) return base::fail(std::string("ffmpeg exited immediately"));
      return base::fail(exited_with(*status));
    }
    if (std::chrono::steady_clock::now() >= deadline) return child;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::expected<void, std::string> stop_ffmpeg_child(ChildProcess& child,
                                                   std::chrono::nanoseconds limit,
                                                   ClosedQuitLine closed) {
  if (child.has_stdin()) {
    if (auto written = child.write_stdin("q\n"); !written) {
      // Here any exit status counts as a good stop; running past the limit falls through to the
      // kill and reports the write's error.
      if (closed == ClosedQuitLine::wait_for_end) {
        LUMETRA_TRY(std::optional<platform::ExitStatus> status,
                    child.wait_until(platform::deadline_after(limit)));
        if (status) return {};
      }
      (void)child.kill();
      return base::fail(written.error());
    }
    child.close_stdin();
  }
  LUMETRA_TRY(std::optional<platform::ExitStatus> status,
              child.wait_until(platform::deadline_after(limit)));
  if (status) {
    if (status->success()) return {};
    return base::fail(exited_with(*status));
  }
  LUMETRA_TRY_VOID(child.kill());
  return base::fail(std::string("ffmpeg stop timed out"));
}

fs::path recording_output_of(const std::vector<std::string>& arguments) {
  // Written as i + 2 because size() - 2 would wrap around for fewer than two arguments. With
  // exactly three, only i = 0 is tried and [2] is the file.
  for (std::size_t i = 0; i + 2 < arguments.size(); ++i) {
    if (arguments[i] == "-f" && arguments[i + 1] == "matroska") return arguments[i + 2];
  }
  return {};
}

FfmpegRecorderLauncher::FfmpegRecorderLauncher(fs::path program,
                                               std::shared_ptr<const MediaProber> join_prober,
                                               ReconnectOptions options)
    : program_(std::move(program)),
      join_prober_(std::move(join_prober)),
      options_(std::move(options)) {}

std::expected<RecorderHandlePtr, std::string> FfmpegRecorderLauncher::start(
    std::string_view camera_name, CameraKind kind, std::vector<std::string> arguments) const {
  if (arguments.empty()) return base::fail(std::string("ffmpeg output path is missing"));
  const fs::path folder = fs::path(arguments.back()).parent_path();
  if (folder.empty()) return base::fail(std::string("ffmpeg output directory is missing"));
  const fs::path log_path = folder / ("ffmpeg-" + std::string(camera_name) + ".log");

  LUMETRA_TRY(ChildProcess child, spawn_recorder_process(program_, arguments, log_path));
  // Has to be read before the arguments are moved into the recorder below.
  fs::path camera_file = recording_output_of(arguments);
  if (kind != CameraKind::rtsp || camera_file.empty()) {
    return std::make_unique<PlainRecorderHandle>(std::move(child));
  }

  auto signal = std::make_shared<StopSignal>();
  std::promise<std::expected<void, std::string>> promise;
  auto result = promise.get_future();
  SupervisedRecorder recorder{std::move(child), program_, std::move(arguments),
                              std::move(camera_file), log_path};
  // The thread owns or shares everything it uses, so it can outlive both the handle and this
  // launcher. The lambda is mutable because it moves the recorder out and sets the promise.
  std::thread([recorder = std::move(recorder), signal, promise = std::move(promise),
               prober = join_prober_, options = options_]() mutable {
    promise.set_value(run_recorder_supervisor(std::move(recorder), *signal, options, prober.get()));
  }).detach();
  return std::make_unique<SupervisedRecorderHandle>(std::move(signal), std::move(result));
}

}  // namespace lumetra::ffmpeg
