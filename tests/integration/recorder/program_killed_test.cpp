// A program killed while it records: its recorders finish their files and
// end, and nothing of FFmpeg keeps running.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "infrastructure/ffmpeg/recorder.h"
#include "platform/process.h"
#include "recorder_support.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace lumetra::ffmpeg {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing_support;

// Passes the folder from the test to the copy of the program it starts, which inherits the
// environment.
constexpr const char* HOLDER_ENV = "LUMETRA_RECORDING_HOLDER_DIR";

// Run only as the program that gets killed: two recorders, one local and one
// under the reconnecting supervisor, then a marker file and a long wait.
TEST(ProgramKilled, DISABLED_HoldsTwoRecorders) {
  const char* dir_text = std::getenv(HOLDER_ENV);
  ASSERT_NE(dir_text, nullptr);
  const fs::path dir = dir_text;
  FfmpegRecorderLauncher launcher(FFMPEG, std::make_shared<MediaTool>(FFPROBE, PROBE_TIMEOUT));
  auto cam1 =
      launcher.start("cam1", CameraKind::usb, recording_args(synthetic_input(), dir / "cam1.mkv"));
  auto cam2 =
      launcher.start("cam2", CameraKind::rtsp, recording_args(synthetic_input(), dir / "cam2.mkv"));
  ASSERT_TRUE(cam1.has_value() && cam2.has_value());
  // Waits for data in both files, so the marker below means that both recorders are really
  // writing.
  ASSERT_TRUE(wait_for_size(dir / "cam1.mkv", 1, testing::LOADED_MACHINE_LIMIT));
  ASSERT_TRUE(wait_for_size(dir / "cam2.mkv", 1, testing::LOADED_MACHINE_LIMIT));
  std::ofstream(dir / "recording.txt") << "yes\n";
  // Keeps the launcher and its recorders alive until the kill arrives.
  std::this_thread::sleep_for(300s);
}

TEST(ProgramKilled, RecordersFinishTheirFilesAndEnd) {
  testing::TempDir dir;
  // Must be set before the spawn, as the child reads it on starting.
  ASSERT_EQ(::setenv(HOLDER_ENV, dir.path().c_str(), 1), 0);
  // Starts this same test binary again, running only the disabled test.
  auto holder = platform::ChildProcess::spawn(
      {.program = "/proc/self/exe",
       .arguments = {"--gtest_filter=ProgramKilled.DISABLED_HoldsTwoRecorders",
                     "--gtest_also_run_disabled_tests"}});
  ::unsetenv(HOLDER_ENV);
  ASSERT_TRUE(holder.has_value()) << holder.error();
  // Killing earlier could hit the program before its recorders had written anything.
  ASSERT_TRUE(wait_for_size(dir.path() / "recording.txt", 1, testing::LOADED_MACHINE_LIMIT));

  // SIGKILL cannot be caught, so no destructor or handler in the holder can stop the recorders;
  // they have to end by themselves.
  ASSERT_EQ(::kill(holder->pid(), SIGKILL), 0);
  (void)holder->wait_until(std::nullopt);

  const auto deadline = std::chrono::steady_clock::now() + testing::LOADED_MACHINE_LIMIT;
  // Recorders are recognised by the temporary folder's path. The loop also ends at the deadline,
  // so the check after it gives the verdict.
  while (!no_process_mentions(dir.path().string()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(no_process_mentions(dir.path().string())) << "an FFmpeg outlived the program";
  for (const char* name : {"cam1.mkv", "cam2.mkv"}) {
    auto duration = duration_ms(dir.path() / name);
    // The first four letters of the file name give the log's name: cam1.mkv leads to
    // ffmpeg-cam1.log.
    std::ifstream log(dir.path() /
                      (std::string("ffmpeg-") + std::string(name).substr(0, 4) + ".log"));
    std::string log_text((std::istreambuf_iterator<char>(log)), {});
    // Shows at most the last 600 characters of the log: 1,000 start at 400, while 200 start at 0,
    // as the unsigned subtraction would wrap.
    ASSERT_TRUE(duration.has_value())
        << name << " is not a finished Matroska file; its log:\n"
        << log_text.substr(log_text.size() > 600 ? log_text.size() - 600 : 0);
    EXPECT_GT(*duration, 0) << name;
  }
}

}  // namespace
}  // namespace lumetra::ffmpeg
