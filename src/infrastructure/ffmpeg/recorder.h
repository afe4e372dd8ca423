#pragma once
// The long-running recording FFmpeg of one camera: started with its standard
// error in the camera's log and watched for an early death, stopped with "q"
// on its standard input. A network camera's FFmpeg is handed to a supervisor
// that restarts it after a drop (reconnect.h); a local camera's is held as it
// is. Either way the caller gets one RecorderHandle with one operation, stop.

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/ffmpeg/camera_plans.h"
#include "infrastructure/ffmpeg/media_tool.h"
#include "infrastructure/ffmpeg/reconnect.h"
#include "platform/process.h"

namespace lumetra::ffmpeg {

inline constexpr std::chrono::milliseconds EARLY_EXIT_WATCH{200};
inline constexpr std::chrono::seconds RECORDER_STOP_TIMEOUT{10};

// Starts FFmpeg with standard input a pipe, standard output the null device
// and standard error the log file (emptied first), and watches it for
// `early_exit_watch` (200 ms for every recorder the program starts): an
// FFmpeg that ends by then fails the start with "ffmpeg exited immediately"
// (code 0) or "ffmpeg exited with " + its exit status. Should the program die,
// the recorder gets SIGTERM, on which FFmpeg still finishes its file.
std::expected<platform::ChildProcess, std::string> spawn_recorder_process(
    const std::filesystem::path& program, const std::vector<std::string>& arguments,
    const std::filesystem::path& log_path,
    std::chrono::nanoseconds early_exit_watch = EARLY_EXIT_WATCH);

// What a stop does when the quit line cannot be written: the FFmpeg has
// closed its standard input, which one that is ending by itself does just
// before it is reaped.
enum class ClosedQuitLine {
  kill,          // kill and reap it at once
  wait_for_end,  // give it `limit` to end by itself, however it ends
};

// Writes "q" and a newline and waits up to `limit` for the exit. Errors: the
// write's own text (FFmpeg already gone, or with `wait_for_end` not gone in
// time; the child is killed and reaped), "ffmpeg exited with " + exit status,
// or "ffmpeg stop timed out" after the kill.
std::expected<void, std::string> stop_ffmpeg_child(
    platform::ChildProcess& child, std::chrono::nanoseconds limit = RECORDER_STOP_TIMEOUT,
    ClosedQuitLine closed = ClosedQuitLine::kill);

class RecorderHandle {
 public:
  virtual ~RecorderHandle() = default;
  // Stops the recorder; called at most once. Releasing a handle that was not
  // stopped kills a local camera's FFmpeg at once and asks a network camera's
  // supervisor to stop and join its parts.
  virtual std::expected<void, std::string> stop() = 0;
};

using RecorderHandlePtr = std::unique_ptr<RecorderHandle>;

class RecorderLauncher {
 public:
  virtual ~RecorderLauncher() = default;
  // `camera_name` ("cam1", "cam2") names the log; the last argument is the
  // file whose folder holds it.
  virtual std::expected<RecorderHandlePtr, std::string> start(
      std::string_view camera_name, CameraKind kind, std::vector<std::string> arguments) const = 0;
};

class FfmpegRecorderLauncher final : public RecorderLauncher {
 public:
  // `join_prober` checks the joined parts of a reconnected camera; without it
  // parts are never joined (nothing is deleted that was not checked).
  FfmpegRecorderLauncher(std::filesystem::path program,
                         std::shared_ptr<const MediaProber> join_prober,
                         ReconnectOptions options = {});

  // Errors: "ffmpeg output path is missing", "ffmpeg output directory is
  // missing", the system's text, or the early-exit texts above.
  std::expected<RecorderHandlePtr, std::string> start(
      std::string_view camera_name, CameraKind kind,
      std::vector<std::string> arguments) const override;

 private:
  std::filesystem::path program_;
  std::shared_ptr<const MediaProber> join_prober_;
  ReconnectOptions options_;
};

// The camera file of a network camera's command line: the argument after the
// first "-f", "matroska"; empty when there is none.
std::filesystem::path recording_output_of(const std::vector<std::string>& arguments);

}  // namespace lumetra::ffmpeg
