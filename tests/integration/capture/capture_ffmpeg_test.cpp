// The loopback RTSP camera and the test cameras, read by Debian's FFmpeg.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "infrastructure/capture/input_args.h"
#include "infrastructure/capture/test_cameras.h"
#include "infrastructure/ffmpeg/process_runner.h"
#include "support/rtsp_server.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace lumetra::capture {
namespace {

using namespace std::chrono_literals;

// Gives the program's output, or an error text when it fails. The output may be binary: the last
// test counts raw frame bytes in it.
std::expected<std::string, std::string> run(const char* program, std::vector<std::string> args,
                                            std::chrono::seconds limit = 20s) {
  return ffmpeg::run_captured_process({limit, program, std::move(args)});
}

// Reads the first stream's codec and size over TCP. A failed ffprobe becomes an error value, while
// output without a stream makes at() throw, so an expected failure below means that ffprobe itself
// failed.
std::expected<nlohmann::json, std::string> probe_stream(const std::string& url) {
  auto out = run("/usr/bin/ffprobe", {"-v", "error", "-rtsp_transport", "tcp", "-show_entries",
                                      "stream=codec_name,width,height", "-of", "json", url});
  if (!out) return std::unexpected(out.error());
  return nlohmann::json::parse(*out).at("streams").at(0);
}

TEST(RtspFixture, FfprobeReadsTheStreamWithAndWithoutAPassword) {
  testing::RtspTestServer open_camera;
  auto open = probe_stream(open_camera.url());
  ASSERT_TRUE(open) << open.error();
  // Compares the whole object, so the fixture's defaults are pinned: H.264 at 640x480.
  EXPECT_EQ(*open, (nlohmann::json{{"codec_name", "h264"}, {"width", 640}, {"height", 480}}));

  // The password mixes characters that need escaping in a URL with a non-ASCII letter, and the
  // size differs from the default to show that the options take effect.
  testing::RtspTestServer locked(
      {.user = "admin", .password = "p@ss:w/rd é", .width = 320, .height = 240});
  auto with_account = probe_stream(locked.url());
  ASSERT_TRUE(with_account) << with_account.error();
  EXPECT_EQ(with_account->at("width"), 320);
  EXPECT_FALSE(probe_stream(locked.url_with_account("admin", "wrong")));
  EXPECT_FALSE(probe_stream(locked.url_without_account()));
}

TEST(RtspFixture, StopRefusesAndStartComesBackOnTheSamePort) {
  testing::RtspTestServer camera;
  const auto port = camera.port();
  camera.stop();
  EXPECT_FALSE(probe_stream(camera.url()));
  camera.start();
  // The address read before the stop has to stay valid, as a saved camera address would after a
  // camera restarts.
  EXPECT_EQ(camera.port(), port);
  EXPECT_TRUE(probe_stream(camera.url()));
}

// A reader that was dropped, or that waits on a frozen camera, ends.
TEST(RtspFixture, DropAndFreezeEndAReader) {
  testing::RtspTestServer camera;
  testing::TempDir dir;
  for (bool freeze : {false, true}) {
    const auto copy = dir.path() / (freeze ? "frozen.mkv" : "dropped.mkv");
    // The RTSP timeout is given in microseconds, so 2000000 is two seconds. It is what ends the
    // reader of a frozen camera, whose connection stays open without data.
    platform::ProcessSpec spec{"/usr/bin/ffmpeg",
                               {"-v", "error", "-rtsp_transport", "tcp", "-timeout", "2000000",
                                "-i", camera.url(), "-c", "copy", "-f", "matroska", copy.string()}};
    auto reader = platform::ChildProcess::spawn(spec);
    ASSERT_TRUE(reader);
    // Reading: the stream reaches its copy while the reader runs.
    std::optional<platform::ExitStatus> early;
    // Interrupting before any data has arrived would test the connection attempt instead. On error
    // file_size returns the largest value, which is above zero, so the error code must be checked
    // too while the copy does not exist yet.
    ASSERT_TRUE(testing::wait_until([&] {
      std::error_code ec;
      if (std::filesystem::file_size(copy, ec) > 0 && !ec) return true;
      // A reader that ends by itself stops the wait at once, and the assertion below then reports
      // its exit status instead of a timeout.
      early = reader->try_wait().value_or(std::nullopt);
      return early.has_value();
    }));
    ASSERT_FALSE(early) << early->describe();
    if (freeze) {
      camera.freeze();
    } else {
      camera.drop_clients();
    }
    auto ended = reader->wait_until(platform::deadline_after(testing::LOADED_MACHINE_LIMIT));
    // Thawed before the assertions, so that leaving the test early does not leave the camera
    // frozen.
    camera.thaw();
    ASSERT_TRUE(ended);
    // The outer value says that waiting worked, the inner one that the reader ended before the
    // deadline. How it exited is left open.
    EXPECT_TRUE(ended->has_value()) << (freeze ? "freeze" : "drop");
  }
}

TEST(RtspFixture, StillImageKeepsItsSize) {
  testing::TempDir dir;
  const auto image = dir.path() / "still.png";
  ASSERT_TRUE(run("/usr/bin/ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=352x288",
                                      "-frames:v", "1", image.string()}));
  // 352x288 is not the default size, so it can only come from the picture.
  testing::RtspTestServer camera({.image = image});
  auto stream = probe_stream(camera.url());
  ASSERT_TRUE(stream) << stream.error();
  EXPECT_EQ(stream->at("width"), 352);
  EXPECT_EQ(stream->at("height"), 288);
}

// The test cameras' inputs give FFmpeg frames of the configured size.
TEST(TestCameraCapture, PatternAndImageAtTheModeSize) {
  testing::TempDir dir;
  const auto image = dir.path() / "picture.png";
  ASSERT_TRUE(run("/usr/bin/ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=200x100",
                                      "-frames:v", "1", image.string()}));
  // The picture is 200x100 and its camera's mode 160x120, a different shape, so passing the image
  // through unchanged would not give the right frames.
  const TestCameraBackend backend({{"Pattern", {{320, 240, 10, "mjpeg"}}, std::nullopt, false},
                                   {"Picture", {{160, 120, 10, "mjpeg"}}, image, false}});
  for (const auto& [name, width, height] :
       {std::tuple{"Pattern", 320u, 240u}, std::tuple{"Picture", 160u, 120u}}) {
    auto input = backend.input_args(name, width, height, 10);
    ASSERT_TRUE(input);
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error"};
    args.insert(args.end(), input->begin(), input->end());
    args.insert(args.end(), {"-frames:v", "3", "-pix_fmt", "gray", "-f", "rawvideo", "-"});
    auto frames = run("/usr/bin/ffmpeg", args);
    ASSERT_TRUE(frames) << name << ": " << frames.error();
    // Grey frames take one byte per pixel: 3 x 320 x 240 = 230400 bytes for the pattern and 3 x
    // 160 x 120 = 57600 for the picture.
    EXPECT_EQ(frames->size(), 3u * width * height) << name;
  }
}

}  // namespace
}  // namespace lumetra::capture
