// The media-tool layer against Debian's real FFmpeg and ffprobe, on small
// clips that the tests make themselves.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "infrastructure/ffmpeg/encoders.h"
#include "infrastructure/ffmpeg/media_tool.h"
#include "infrastructure/ffmpeg/process_runner.h"
#include "infrastructure/ffmpeg/sidecar.h"
#include "platform/process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;
using namespace lumetra::ffmpeg;
using namespace std::chrono_literals;

// The framework builds a new fixture for each test, so every test has its own temporary folder and
// clips of the same name, such as cam1.mkv, cannot meet.
class RealMediaTools : public ::testing::Test {
 protected:
  void SetUp() override {
    lumetra::platform::ignore_sigpipe();
    // Nothing is shipped in this resource folder, so both come from PATH.
    ffmpeg_ = resolve_sidecar(dir_.path() / "resources", "ffmpeg");
    ffprobe_ = resolve_sidecar(dir_.path() / "resources", "ffprobe");
    // A fatal failure in SetUp keeps the test body from running, so a machine without the tools
    // reports the path that was resolved instead of a row of later failures.
    ASSERT_TRUE(fs::is_regular_file(ffmpeg_)) << ffmpeg_;
    ASSERT_TRUE(fs::is_regular_file(ffprobe_)) << ffprobe_;
  }

  // A one-second 320x240 clip of FFmpeg's synthetic test picture.
  fs::path make_clip(const std::string& name) {
    const fs::path out = dir_.path() / name;
    auto made = run_captured_process({60s,
                                      ffmpeg_,
                                      {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                       "testsrc2=size=320x240:rate=10", "-t", "1", "-c:v",
                                       "libx264", "-preset", "ultrafast", "-y", out.string()}});
    // A function that returns a value cannot use ASSERT, so a failed clip is only noted here and
    // the caller goes on with a path that may not exist.
    EXPECT_TRUE(made) << made.error();
    return out;
  }

  lumetra::testing::TempDir dir_;
  fs::path ffmpeg_;
  fs::path ffprobe_;
};

TEST_F(RealMediaTools, ProbersReadRealClips) {
  const MediaTool prober(ffprobe_, PROBE_TIMEOUT);
  // FFmpeg picks the container from the extension, so this covers both Matroska and MP4. The blank
  // in the second name shows that a path reaches the tools as one argument.
  for (const char* name : {"cam1.mkv", "merged file.mp4"}) {
    SCOPED_TRACE(name);
    const fs::path clip = make_clip(name);
    auto info = prober.probe_media(clip);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->size_bytes, static_cast<int64_t>(fs::file_size(clip)));
    // Ten frames at 10 per second make 1000 ms; the margin is one frame, 100 ms, on either side.
    EXPECT_GE(info->duration_ms, 900);
    EXPECT_LE(info->duration_ms, 1100);
    EXPECT_TRUE(prober.probe_source_file(clip));
  }
}

TEST_F(RealMediaTools, ProbersRejectFilesThatAreNoVideo) {
  const MediaTool prober(ffprobe_, PROBE_TIMEOUT);
  std::string garbage(4096, '\0');
  // A fixed pattern keeps failures repeatable: the first bytes are 7, 138 and 18, and the sequence
  // starts over after 251 bytes.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 131 + 7) % 251);
  lumetra::testing::write_file(dir_.path() / "garbage.mkv", garbage);
  lumetra::testing::write_file(dir_.path() / "empty.mkv", "");
  // absent.mkv is never written. Damaged, empty and absent files all give the same error, so
  // callers cannot tell them apart by it.
  for (const char* name : {"garbage.mkv", "empty.mkv", "absent.mkv"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(prober.probe_media(dir_.path() / name), std::unexpected("ffprobe failed"));
    EXPECT_EQ(prober.probe_source_file(dir_.path() / name), std::unexpected("ffprobe failed"));
  }
}

TEST_F(RealMediaTools, EncoderDetectionKeepsOnlyWhatThisMachineCanRun) {
  const std::vector<std::string> encoders = detect_video_encoders(ffmpeg_);
  // Has to be fatal, because back() on an empty vector is undefined.
  ASSERT_FALSE(encoders.empty());
  EXPECT_EQ(encoders.back(), "libx264");
  // Debian's FFmpeg lists hardware encoders; only those that really encode stay.
  for (size_t i = 0; i + 1 < encoders.size(); ++i) {
    EXPECT_TRUE(std::ranges::find(HARDWARE_H264_ENCODERS, encoders[i]) !=
                std::end(HARDWARE_H264_ENCODERS));
    EXPECT_TRUE(probe_encoder(ffmpeg_, encoders[i])) << encoders[i];
  }
  EXPECT_TRUE(probe_encoder(ffmpeg_, "libx264"));
  EXPECT_FALSE(probe_encoder(ffmpeg_, "no_such_encoder"));
}

TEST_F(RealMediaTools, RawFramesArriveWholeOnStandardOutput) {
  auto frames = run_captured_process(
      {60s,
       ffmpeg_,
       {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=10",
        "-frames:v", "3", "-f", "rawvideo", "-pix_fmt", "gray", "-"}});
  ASSERT_TRUE(frames) << frames.error();
  // Gray takes one byte per pixel, so three frames are 230400 bytes. That is more than a Linux
  // pipe holds by default (64 KiB), so the runner has to read while the child is still writing.
  EXPECT_EQ(frames->size(), 3u * 320 * 240);
  EXPECT_EQ(run_captured_process({60s, ffmpeg_, {"-i", (dir_.path() / "absent.mkv").string()}}),
            std::unexpected("process failed"));
}

TEST_F(RealMediaTools, RecordingStopsCleanlyOnQuitLine) {
  const fs::path out = dir_.path() / "cam1.mkv";
  const fs::path log = dir_.path() / "ffmpeg-cam1.log";
  // The source has no end and `-re` paces it at its own frame rate, so FFmpeg keeps recording
  // until told to stop.
  lumetra::platform::ProcessSpec spec{
      ffmpeg_,
      {"-hide_banner", "-re", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=10", "-c:v",
       "libx264", "-preset", "ultrafast", "-f", "matroska", out.string()}};
  spec.stdin_mode = lumetra::platform::StdinMode::pipe;
  spec.stderr_target = lumetra::platform::OutputTarget::file_at(log);
  auto recorder = lumetra::platform::ChildProcess::spawn(spec);
  ASSERT_TRUE(recorder) << recorder.error();

  // Let it record until its first frames reach the file; it must still be
  // running then.
  std::optional<lumetra::platform::ExitStatus> early;
  ASSERT_TRUE(lumetra::testing::wait_until([&] {
    std::error_code ec;
    // On an error file_size returns the largest possible value, which is also above zero, so `ec`
    // must be checked before the size counts.
    if (fs::file_size(out, ec) > 0 && !ec) return true;
    // An early exit ends the wait too, so the next assertion can show the log instead of the test
    // running into the time limit.
    early = recorder->try_wait().value_or(std::nullopt);
    return early.has_value();
  })) << "ffmpeg wrote nothing";
  ASSERT_FALSE(early) << "ffmpeg ended early: " << lumetra::testing::read_file(log);

  ASSERT_TRUE(recorder->write_stdin("q\n"));
  recorder->close_stdin();
  auto status = recorder->wait_until(
      lumetra::platform::deadline_after(lumetra::testing::LOADED_MACHINE_LIMIT));
  ASSERT_TRUE(status && *status) << "ffmpeg did not stop on q";
  EXPECT_TRUE((*status)->success()) << (*status)->describe();
  EXPECT_FALSE(lumetra::testing::read_file(log).empty());
  // Stopping on `q` lets FFmpeg finish the container, and the probe confirms that the result is
  // readable.
  EXPECT_TRUE(MediaTool(ffprobe_, PROBE_TIMEOUT).probe_source_file(out));
}

}  // namespace
