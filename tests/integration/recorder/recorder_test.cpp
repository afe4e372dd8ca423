// The recorder launcher and its stop on real FFmpeg processes.

#include "infrastructure/ffmpeg/recorder.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <thread>

#include "platform/process.h"
#include "recorder_support.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace lumetra::ffmpeg {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing_support;

class Recorder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { platform::ignore_sigpipe(); }
  testing::TempDir dir;
  FfmpegRecorderLauncher launcher{FFMPEG, std::make_shared<MediaTool>(FFPROBE, PROBE_TIMEOUT)};
};

TEST_F(Recorder, RecordsAGrowingFileAndAnAtomicPreviewAndStopsCleanlyOnQ) {
  const fs::path camera = dir.path() / "cam1.mkv";
  const fs::path preview = dir.path() / "cam1-preview.jpg";
  auto handle = launcher.start("cam1", CameraKind::usb, recording_args(synthetic_input(), camera));
  ASSERT_TRUE(handle.has_value()) << handle.error();

  ASSERT_TRUE(wait_for_size(preview, 1, testing::LOADED_MACHINE_LIMIT));
  ASSERT_TRUE(wait_for_size(camera, 1, testing::LOADED_MACHINE_LIMIT));
  // Read the preview while FFmpeg keeps replacing it: never half-written.
  const auto until = std::chrono::steady_clock::now() + 1500ms;
  int reads = 0;
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_TRUE(complete_jpeg(preview)) << "after " << reads << " reads";
    ++reads;
  }
  const auto size_then = fs::file_size(camera);
  EXPECT_TRUE(wait_for_size(camera, size_then + 1, testing::LOADED_MACHINE_LIMIT))
      << "the camera file does not grow";

  auto stopped = (*handle)->stop();
  EXPECT_TRUE(stopped.has_value()) << stopped.error();
  auto duration = duration_ms(camera);
  ASSERT_TRUE(duration.has_value());
  EXPECT_GT(*duration, 1500);
  std::ifstream log(dir.path() / "ffmpeg-cam1.log");
  std::string log_text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(log_text.find("matroska"), std::string::npos)
      << "FFmpeg's standard error is not logged";
}

// A stand-in that ends at once. How soon "at once" comes depends on the
// machine: a busy one may not run it to its end within the 200 ms the program
// watches, and then it counts as started. So it is watched here for as long as
// a test may wait, and always ends inside the watch; a recorder that outlasts
// the watch is what every other test starts.
TEST_F(Recorder, AnFfmpegThatEndsAtOnceFailsTheStartAndKeepsItsLog) {
  const fs::path quitter = fs::path(LUMETRA_FIXTURES_DIR) / "ffmpeg/emit_and_exit.sh";
  const fs::path log = dir.path() / "ffmpeg-cam1.log";
  struct Case {
    std::string exit_code;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"0", "ffmpeg exited immediately"},
      {"3", "ffmpeg exited with exit code 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    auto child =
        spawn_recorder_process(quitter, {"", c.exit_code}, log, testing::LOADED_MACHINE_LIMIT);
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error(), c.error);
    std::ifstream in(log);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "noise");
  }
}

TEST_F(Recorder, AStartWithoutAnOutputFolderOrAProgramFails) {
  const fs::path camera = dir.path() / "cam1.mkv";
  FfmpegRecorderLauncher missing("/nonexistent/ffmpeg", nullptr);
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{}, "ffmpeg output path is missing"},
      {{"-i", "x", "out.mkv"}, "ffmpeg output directory is missing"},
      {recording_args(synthetic_input(), camera), "No such file or directory"},
  };
  for (const Case& c : cases) {
    auto handle = missing.start("cam1", CameraKind::usb, c.arguments);
    ASSERT_FALSE(handle.has_value());
    EXPECT_EQ(handle.error(), c.error);
  }
}

TEST_F(Recorder, AStandInThatIgnoresQIsKilledAfterTenSeconds) {
  FfmpegRecorderLauncher stubborn(fs::path(LUMETRA_FIXTURES_DIR) / "ffmpeg/recorder.sh", nullptr);
  auto handle =
      stubborn.start("cam1", CameraKind::usb, {"stubborn", (dir.path() / "cam1.mkv").string()});
  ASSERT_TRUE(handle.has_value()) << handle.error();
  const auto before = std::chrono::steady_clock::now();
  auto stopped = (*handle)->stop();
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), "ffmpeg stop timed out");
  EXPECT_GE(std::chrono::steady_clock::now() - before, 9s);
}

TEST_F(Recorder, QToARecorderThatAlreadyDiedIsAnErrorNotACrash) {
  auto child = spawn_recorder_process(
      FFMPEG, recording_args(synthetic_input(), dir.path() / "cam1.mkv"), dir.path() / "log");
  ASSERT_TRUE(child.has_value()) << child.error();
  ASSERT_EQ(::kill(-child->pid(), SIGKILL), 0);
  while (!child->try_wait().value()) std::this_thread::sleep_for(10ms);
  auto stopped = stop_ffmpeg_child(*child);
  ASSERT_FALSE(stopped.has_value());
  // Usually the pipe is closed by then; else the exit is what tells.
  EXPECT_TRUE(stopped.error() == "Broken pipe" ||
              stopped.error() == "ffmpeg exited with killed by signal 9")
      << stopped.error();
}

TEST_F(Recorder, ANetworkCameraWithoutARecordingOutputIsHeldPlain) {
  EXPECT_EQ(recording_output_of({"-f", "matroska", "/a/cam1.mkv", "-f", "image2", "/a/p.jpg"}),
            fs::path("/a/cam1.mkv"));
  EXPECT_EQ(recording_output_of({"-f", "mp4", "/a/cam1.mkv"}), fs::path());
  EXPECT_EQ(recording_output_of({"-f", "matroska"}), fs::path());
}

}  // namespace
}  // namespace lumetra::ffmpeg
