// A network camera recorded from the loopback RTSP server through the
// recording plan's own command line: drops, stalls and long outages.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "application/recording/plan.h"
#include "infrastructure/capture/test_cameras.h"
#include "infrastructure/ffmpeg/reconnect.h"
#include "infrastructure/ffmpeg/recorder.h"
#include "platform/process.h"
#include "recorder_support.h"
#include "support/rtsp_server.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace lumetra::ffmpeg {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing_support;

class RtspRecorder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { platform::ignore_sigpipe(); }

  std::expected<RecorderHandlePtr, std::string> start(const ReconnectOptions& options) {
    state::CameraSettings camera{.enabled = true,
                                 .source = {state::CameraSource::Rtsp{server.url()}},
                                 .width = 640,
                                 .height = 480,
                                 .fps = 15};
    const capture::TestCameraBackend no_devices({});
    auto args = application::build_recording_args(camera, camera_file(), {}, no_devices);
    if (!args) return std::unexpected(args.error());
    launcher.emplace(FFMPEG, std::make_shared<MediaTool>(FFPROBE, PROBE_TIMEOUT), options);
    return launcher->start("cam1", CameraKind::rtsp, *args);
  }
  fs::path camera_file() const { return dir.path() / "cam1.mkv"; }
  fs::path part(std::uint32_t n) const { return part_file_path(camera_file(), n); }
  fs::path preview() const { return dir.path() / "cam1-preview.jpg"; }
  // A restart that never got the stream writes nothing, and the next one
  // takes the next part number: wait for any part that holds a recording.
  std::string listing() const {
    std::string text;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      std::error_code ec;
      text +=
          entry.path().filename().string() + " " + std::to_string(fs::file_size(entry, ec)) + "\n";
    }
    std::ifstream log(dir.path() / "ffmpeg-cam1.log");
    return text + std::string((std::istreambuf_iterator<char>(log)), {});
  }
  bool wait_for_recorded_part(std::chrono::nanoseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      for (std::uint32_t n = 1; n < 64; ++n) {
        std::error_code ec;
        if (fs::file_size(part(n), ec) > 100000 && !ec) return true;
      }
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  testing::RtspTestServer server;
  testing::TempDir dir;
  std::optional<FfmpegRecorderLauncher> launcher;
};

// Whether a recorder of this process is still there: its keeper (a copy of
// this program, which passes FFmpeg's end on) or an ended child that was not
// waited for yet. The RTSP server, the other child, is neither.
bool a_recorder_child_left() {
  const auto command_line = [](const fs::path& proc) {
    std::ifstream cmdline(proc / "cmdline", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(cmdline)), {});
  };
  const std::string self = std::to_string(::getpid());
  const std::string own = command_line("/proc/self");
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos || name == self) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 1));
    std::string state, parent;
    fields >> state >> parent;
    if (parent != self) continue;
    if (state == "Z" || command_line(entry.path()) == own) return true;
  }
  return false;
}

ReconnectOptions pauses_of(std::chrono::milliseconds pause) {
  ReconnectOptions options;
  options.backoff = [pause](std::uint32_t) { return std::chrono::nanoseconds(pause); };
  return options;
}

TEST_F(RtspRecorder, ADropRestartsIntoAPartAndTheStopJoinsThem) {
  auto handle = start(ReconnectOptions{});  // the real pauses: 1 s after a long run
  ASSERT_TRUE(handle.has_value()) << handle.error();
  ASSERT_TRUE(wait_for_size(camera_file(), 1, testing::LOADED_MACHINE_LIMIT));
  std::this_thread::sleep_for(2s);
  server.drop_clients();
  ASSERT_TRUE(wait_for_size(part(1), 1, testing::LOADED_MACHINE_LIMIT))
      << "no restart after the drop";
  const auto preview_changed = fs::last_write_time(preview());
  std::this_thread::sleep_for(2s);
  EXPECT_NE(fs::last_write_time(preview()), preview_changed) << "the preview lost its path";

  auto part0_ms = duration_ms(camera_file());
  auto stopped = (*handle)->stop();
  EXPECT_TRUE(stopped.has_value()) << stopped.error();
  auto joined = duration_ms(camera_file());
  ASSERT_TRUE(joined.has_value());
  ASSERT_TRUE(part0_ms.has_value());
  EXPECT_GT(*joined, *part0_ms + 1000) << "the joined file lacks part 1";
  EXPECT_FALSE(fs::exists(part(1)));
  EXPECT_FALSE(fs::exists(concat_list_path(camera_file())));
}

TEST_F(RtspRecorder, AStallEndsTheRunAndAStopDuringAStallAnswersAndKeepsTheRecording) {
  auto handle = start(pauses_of(200ms));
  ASSERT_TRUE(handle.has_value()) << handle.error();
  ASSERT_TRUE(wait_for_size(camera_file(), 1, testing::LOADED_MACHINE_LIMIT));
  std::this_thread::sleep_for(2s);

  // Frozen, not closed: the socket time-out ends FFmpeg, and the supervisor
  // tries again (and again, while the server stays frozen).
  server.freeze();
  const auto size_at_freeze = fs::file_size(camera_file());
  std::this_thread::sleep_for(14s);
  server.thaw();
  ASSERT_TRUE(wait_for_recorded_part(testing::LOADED_MACHINE_LIMIT))
      << "no recording after the stall\n"
      << listing();
  EXPECT_GE(fs::file_size(camera_file()), size_at_freeze);
  std::this_thread::sleep_for(2s);

  server.freeze();
  std::this_thread::sleep_for(1s);
  // The camera stays frozen until the stop has answered. An FFmpeg that does
  // not answer its q is killed at the stop limit, and the stop then fails
  // with "ffmpeg stop timed out".
  auto stopping = std::async(std::launch::async, [&] { return (*handle)->stop(); });
  const bool answered =
      stopping.wait_for(testing::LOADED_MACHINE_LIMIT) == std::future_status::ready;
  server.thaw();
  ASSERT_TRUE(answered) << "the stop was not answered during the stall";
  auto stopped = stopping.get();
  EXPECT_TRUE(stopped.has_value()) << stopped.error();
  auto joined = duration_ms(camera_file());
  ASSERT_TRUE(joined.has_value());
  EXPECT_GT(*joined, 3000);
}

TEST_F(RtspRecorder, ALongOutageKeepsRetryingAndRecordingResumesWhenTheCameraComesBack) {
  auto handle = start(pauses_of(300ms));
  ASSERT_TRUE(handle.has_value()) << handle.error();
  ASSERT_TRUE(wait_for_size(camera_file(), 1, testing::LOADED_MACHINE_LIMIT));
  std::this_thread::sleep_for(1s);
  server.stop();
  // Far more quick failures than the old give-up after eight.
  std::this_thread::sleep_for(8s);
  server.start();
  EXPECT_TRUE(wait_for_recorded_part(testing::LOADED_MACHINE_LIMIT))
      << "recording did not resume after the outage";
  auto stopped = (*handle)->stop();
  EXPECT_TRUE(stopped.has_value()) << stopped.error();
  EXPECT_TRUE(duration_ms(camera_file()).has_value());
}

TEST_F(RtspRecorder, AStopDuringAPauseReturnsAtOnceAndJoins) {
  // A pause far longer than the wait for the stop's answer below.
  auto handle = start(pauses_of(600s));
  ASSERT_TRUE(handle.has_value()) << handle.error();
  ASSERT_TRUE(wait_for_size(camera_file(), 1, testing::LOADED_MACHINE_LIMIT));
  std::this_thread::sleep_for(2s);
  server.drop_clients();
  server.stop();
  // The run ended and the supervisor has seen it end: it pauses now. (A stop
  // that comes before the supervisor has seen the end writes its q to a run
  // that is gone, and fails.)
  ASSERT_TRUE(testing::wait_until([&] {
    return no_process_mentions(dir.path().string()) && !a_recorder_child_left();
  })) << "the run did not end";
  auto stopping = std::async(std::launch::async, [&] { return (*handle)->stop(); });
  ASSERT_EQ(stopping.wait_for(testing::LOADED_MACHINE_LIMIT), std::future_status::ready)
      << "the stop waited out the pause";
  auto stopped = stopping.get();
  EXPECT_TRUE(stopped.has_value()) << stopped.error();
  EXPECT_TRUE(duration_ms(camera_file()).has_value());
}

}  // namespace
}  // namespace lumetra::ffmpeg
