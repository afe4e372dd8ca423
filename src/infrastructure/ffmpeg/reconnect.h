#pragma once
// The supervisor of a network camera's recorder. A stream that drops ends
// FFmpeg; the supervisor notices within 50 ms, waits a growing pause and
// starts a new FFmpeg into the next part file beside the camera file
// (cam1.part1.mkv, ...), for as long as the recording runs. At the stop it
// joins the parts (part_join.h).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "infrastructure/ffmpeg/media_tool.h"
#include "infrastructure/ffmpeg/part_join.h"
#include "platform/process.h"

namespace lumetra::ffmpeg {

// The pause before restart attempt n (0-based count of quick failures):
// 1, 2, 4, 8, then 16 s for every later attempt. There is no last attempt: a
// camera that comes back is recorded again, however long it was away.
std::chrono::nanoseconds reconnect_backoff(std::uint32_t n);

struct ReconnectOptions {
  std::function<std::chrono::steady_clock::time_point()> clock = std::chrono::steady_clock::now;
  std::function<std::chrono::nanoseconds(std::uint32_t)> backoff = reconnect_backoff;
  // A run shorter than this counts as a quick failure and lengthens the pause.
  std::chrono::nanoseconds quick_run = std::chrono::seconds(30);
  std::chrono::nanoseconds poll = std::chrono::milliseconds(50);
  std::chrono::nanoseconds stop_limit = std::chrono::seconds(10);
  // A run whose preview image (the last argument) has not been replaced for
  // this long is stalled: the camera keeps the connection open but sends
  // nothing. It is stopped with "q", which FFmpeg answers even then, and
  // restarted like a run that dropped.
  std::chrono::nanoseconds stall_limit = std::chrono::seconds(10);
};

// The command line of part n: the camera file's argument replaced, all others
// (the preview among them) as they are.
std::vector<std::string> part_paths(const std::vector<std::string>& arguments,
                                    const std::filesystem::path& camera_file, std::uint32_t n);

// One-shot stop request between a handle and its supervisor.
class StopSignal {
 public:
  void send();
  // True as soon as the stop was sent; false when `wait` passed first.
  bool wait_for(std::chrono::nanoseconds wait);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool sent_ = false;
};

struct SupervisedRecorder {
  platform::ChildProcess child;  // the FFmpeg the launcher started
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::filesystem::path camera_file;
  std::filesystem::path log_path;
};

// Watches, restarts, stops and joins until the stop. The result is that of
// stopping the FFmpeg that ran at the stop (success when none ran), or the
// error of a failed status query (then nothing is joined).
std::expected<void, std::string> run_recorder_supervisor(SupervisedRecorder recorder,
                                                         StopSignal& stop,
                                                         const ReconnectOptions& options,
                                                         const MediaProber* join_prober);

}  // namespace lumetra::ffmpeg
