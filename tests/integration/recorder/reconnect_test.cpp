// The reconnecting recorder: restarts into parts, and the join that replaces
// the camera file only when the joined file holds every part.

#include "infrastructure/ffmpeg/reconnect.h"

#include <gtest/gtest.h>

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

TEST(ReconnectNames, PartsListsAndCommandLines) {
  EXPECT_EQ(part_file_path("/s/cam1.mkv", 0), fs::path("/s/cam1.mkv"));
  EXPECT_EQ(part_file_path("/s/cam1.mkv", 2), fs::path("/s/cam1.part2.mkv"));
  EXPECT_EQ(part_file_path("/rec.data/cam1.mkv", 1), fs::path("/rec.data/cam1.part1.mkv"));
  EXPECT_EQ(joined_output_path("/s/cam1.mkv"), fs::path("/s/cam1.part4294967295.mkv"));
  EXPECT_EQ(concat_list_path("/s/cam1.mkv"), fs::path("/s/cam1.parts.txt"));
  EXPECT_EQ(build_concat_list({"/s/it's/cam1.mkv", "/s/cam1.part1.mkv"}),
            "file '/s/it'\\''s/cam1.mkv'\nfile '/s/cam1.part1.mkv'\n");
  EXPECT_EQ(build_concat_list({}), "");
  EXPECT_EQ(
      part_paths({"-i", "/s/cam1.mkv", "/s/cam1.mkv", "/s/cam1-preview.jpg"}, "/s/cam1.mkv", 3),
      (std::vector<std::string>{"-i", "/s/cam1.part3.mkv", "/s/cam1.part3.mkv",
                                "/s/cam1-preview.jpg"}));
}

TEST(ReconnectBackoff, GrowsToSixteenSecondsAndNeverGivesUp) {
  const std::vector<std::pair<std::uint32_t, std::chrono::seconds>> table = {
      {0, 1s},  {1, 2s},  {2, 4s},     {3, 8s},          {4, 16s},
      {7, 16s}, {8, 16s}, {1000, 16s}, {UINT32_MAX, 16s}};
  for (auto [n, delay] : table) EXPECT_EQ(reconnect_backoff(n), delay) << n;
}

class Join : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Short clips of a known length: two of 2 s, and one of 6 s that stands
    // for the three of them joined.
    static testing::TempDir clips;
    for (auto [name, seconds] : {std::pair{"a.mkv", "2"}, {"b.mkv", "2"}, {"abb.mkv", "6"}}) {
      auto made = platform::ChildProcess::spawn(
          {.program = FFMPEG,
           .arguments = {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                         std::string("testsrc2=size=160x120:rate=10:duration=") + seconds, "-c:v",
                         "libx264", "-g", "10", "-f", "matroska", (clips.path() / name).string()}});
      ASSERT_TRUE(made.has_value());
      auto status = made->wait_until(std::nullopt);
      ASSERT_TRUE(status && *status && (*status)->success());
    }
    clip_dir = clips.path();
  }
  static inline fs::path clip_dir;

  testing::TempDir dir;
  MediaTool prober{FFPROBE, PROBE_TIMEOUT};
  fs::path camera() const { return dir.path() / "cam1.mkv"; }
  fs::path part(std::uint32_t n) const { return part_file_path(camera(), n); }
  void put(const fs::path& clip, const fs::path& at) const { fs::copy_file(clip, at); }
};

TEST_F(Join, JoinsThePartsIntoTheCameraFileAndRemovesThem) {
  put(clip_dir / "a.mkv", camera());
  put(clip_dir / "b.mkv", part(1));
  std::ofstream{part(2)};  // a restart that died before writing
  {
    // A restart stopped before its first frame: a bare header that ffprobe refuses.
    std::ifstream in(clip_dir / "a.mkv", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(part(3), std::ios::binary) << bytes.substr(0, bytes.find("\x1F\x43\xB6\x75"));
  }
  ASSERT_TRUE(
      join_parts(FFMPEG, &prober, {camera(), part(1), part(2), part(3), part(4)}, camera()));
  auto duration = duration_ms(camera());
  ASSERT_TRUE(duration.has_value());
  EXPECT_NEAR(static_cast<double>(*duration), 4000.0, 300.0);
  for (std::uint32_t n : {1u, 2u, 3u}) EXPECT_FALSE(fs::exists(part(n))) << n;
  EXPECT_FALSE(fs::exists(concat_list_path(camera())));
  EXPECT_FALSE(fs::exists(joined_output_path(camera())));
}

TEST_F(Join, APartThatCannotBeReadLeavesEveryFileInPlace) {
  // The unreadable part (frames, but a damaged header) sits between good
  // ones: a join that went on without it, or stopped at it, would lose video.
  put(clip_dir / "a.mkv", camera());
  {
    std::ifstream in(clip_dir / "b.mkv", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::fill_n(bytes.begin(), 40, '\x5a');
    std::ofstream(part(1), std::ios::binary) << bytes;
  }
  put(clip_dir / "b.mkv", part(2));
  const auto camera_size = fs::file_size(camera());
  EXPECT_FALSE(join_parts(FFMPEG, &prober, {camera(), part(1), part(2)}, camera()));
  EXPECT_EQ(fs::file_size(camera()), camera_size);
  EXPECT_TRUE(fs::exists(part(1)));
  EXPECT_TRUE(fs::exists(part(2)));
  EXPECT_FALSE(fs::exists(joined_output_path(camera())));
}

TEST_F(Join, AnEmptyCameraFileIsReplacedByTheOnePartThatHoldsVideo) {
  std::ofstream{camera()};
  put(clip_dir / "b.mkv", part(1));
  ASSERT_TRUE(join_parts(FFMPEG, &prober, {camera(), part(1)}, camera()));
  EXPECT_NEAR(static_cast<double>(duration_ms(camera()).value_or(0)), 2000.0, 300.0);
  EXPECT_FALSE(fs::exists(part(1)));
}

TEST_F(Join, WithoutAProberNothingIsJoinedOrDeleted) {
  put(clip_dir / "a.mkv", camera());
  put(clip_dir / "b.mkv", part(1));
  EXPECT_FALSE(join_parts(FFMPEG, nullptr, {camera(), part(1)}, camera()));
  EXPECT_TRUE(fs::exists(part(1)));
}

TEST(PartFiles, OnlyTheNumberedPartsOfThatCameraFileInPartOrder) {
  testing::TempDir dir;
  const fs::path camera = dir.path() / "cam1.mkv";
  for (const char* name :
       {"cam1.mkv", "cam1.part10.mkv", "cam1.part2.mkv", "cam1.part1.mkv", "cam1.part02.mkv",
        "cam1.part0.mkv", "cam1.part4294967295.mkv", "cam1.part4294967296.mkv", "cam1.partx.mkv",
        "cam1.part.mkv", "cam1.part3.mkv.tmp", "cam1.parts.txt", "cam2.part1.mkv",
        "cam1-preview.jpg"}) {
    std::ofstream{dir.path() / name};
  }
  EXPECT_EQ(find_part_files(camera),
            (std::vector<fs::path>{dir.path() / "cam1.part1.mkv", dir.path() / "cam1.part2.mkv",
                                   dir.path() / "cam1.part10.mkv"}));
  EXPECT_TRUE(find_part_files(dir.path() / "missing" / "cam1.mkv").empty());
}

// What a program that died while recording leaves: the camera file and its
// parts, some numbers missing. They are joined from what is on disk.
TEST_F(Join, PartsFoundOnDiskAreJoinedIntoTheCameraFile) {
  put(clip_dir / "a.mkv", camera());
  put(clip_dir / "b.mkv", part(1));
  put(clip_dir / "b.mkv", part(3));
  ASSERT_TRUE(join_leftover_parts(FFMPEG, &prober, camera()));
  EXPECT_NEAR(static_cast<double>(duration_ms(camera()).value_or(0)), 6000.0, 400.0);
  EXPECT_TRUE(find_part_files(camera()).empty());
  EXPECT_FALSE(join_leftover_parts(FFMPEG, &prober, camera())) << "nothing left to join";
  EXPECT_NEAR(static_cast<double>(duration_ms(camera()).value_or(0)), 6000.0, 400.0);
}

// A join cut short by a crash, at each point: the camera file ends up with
// every stretch exactly once, never a part twice and never a part lost.
TEST_F(Join, AJoinCutShortIsFinishedOrDoneAgain) {
  struct Case {
    std::string name;
    const char* joined;                // the joined output left behind, if any
    std::vector<std::uint32_t> parts;  // the parts still there (each 2 s)
  };
  const std::vector<Case> cases = {
      {"killed during the concat", "a.mkv", {1, 2}},
      {"checked, parts being deleted", "abb.mkv", {2}},
      {"checked, parts deleted, not yet renamed", "abb.mkv", {}},
      {"checked, nothing deleted yet", "abb.mkv", {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove(entry.path());
    put(clip_dir / "a.mkv", camera());
    for (std::uint32_t n : c.parts) put(clip_dir / "b.mkv", part(n));
    put(clip_dir / c.joined, joined_output_path(camera()));
    ASSERT_TRUE(join_leftover_parts(FFMPEG, &prober, camera()));
    EXPECT_NEAR(static_cast<double>(duration_ms(camera()).value_or(0)), 6000.0, 400.0);
    EXPECT_TRUE(find_part_files(camera()).empty());
    EXPECT_FALSE(fs::exists(joined_output_path(camera())));
  }
}

// A synthetic camera whose every run ends by itself after about a second, as
// a stream that keeps dropping: the supervisor restarts it into parts, the
// stop joins them, and the preview keeps one path throughout.
TEST(Supervisor, RestartsADroppedStreamIntoPartsAndJoinsThemAtTheStop) {
  platform::ignore_sigpipe();
  testing::TempDir dir;
  const fs::path camera = dir.path() / "cam1.mkv";
  ReconnectOptions fast;
  fast.backoff = [](std::uint32_t) { return std::chrono::nanoseconds(200ms); };
  FfmpegRecorderLauncher launcher(FFMPEG, std::make_shared<MediaTool>(FFPROBE, PROBE_TIMEOUT),
                                  fast);
  auto handle =
      launcher.start("cam1", CameraKind::rtsp, recording_args(synthetic_input(1.5), camera));
  ASSERT_TRUE(handle.has_value()) << handle.error();

  ASSERT_TRUE(wait_for_size(part_file_path(camera, 2), 1, testing::LOADED_MACHINE_LIMIT))
      << "no second restart";
  std::this_thread::sleep_for(300ms);
  auto stopped = (*handle)->stop();
  EXPECT_TRUE(stopped.has_value()) << stopped.error();

  std::string listing;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    listing += entry.path().filename().string() + " " +
               std::to_string(entry.is_regular_file() ? entry.file_size() : 0) + "\n";
  }
  auto joined = duration_ms(camera);
  ASSERT_TRUE(joined.has_value()) << listing;
  // Two whole runs of 1.5 s and the start of a third.
  EXPECT_GE(*joined, 2900) << "the joined file lacks parts\n" << listing;
  for (std::uint32_t n = 1; n < 6; ++n) EXPECT_FALSE(fs::exists(part_file_path(camera, n))) << n;
  EXPECT_FALSE(fs::exists(concat_list_path(camera)));
  EXPECT_TRUE(complete_jpeg(dir.path() / "cam1-preview.jpg"));
}

// The stop comes after the stream dropped but before the supervisor looked
// again: the ended FFmpeg cannot take the quit line, and what it wrote is
// the recording, so the stop succeeds and keeps it.
TEST(Supervisor, AStopRightAfterADropKeepsTheRecording) {
  platform::ignore_sigpipe();
  testing::TempDir dir;
  const fs::path camera = dir.path() / "cam1.mkv";
  ReconnectOptions unhurried;
  unhurried.poll = std::chrono::minutes(10);  // the supervisor looks only when the stop comes
  FfmpegRecorderLauncher launcher(FFMPEG, std::make_shared<MediaTool>(FFPROBE, PROBE_TIMEOUT),
                                  unhurried);
  auto handle =
      launcher.start("cam1", CameraKind::rtsp, recording_args(synthetic_input(1.0), camera));
  ASSERT_TRUE(handle.has_value()) << handle.error();
  ASSERT_TRUE(wait_for_size(camera, 1, testing::LOADED_MACHINE_LIMIT));
  // An ended FFmpeg that nobody has waited for yet shows no command line.
  ASSERT_TRUE(testing::wait_until([&] { return no_process_mentions(camera.string()); }))
      << "the synthetic stream did not end";

  auto stopped = (*handle)->stop();
  EXPECT_TRUE(stopped.has_value()) << stopped.error();
  auto recorded = duration_ms(camera);
  ASSERT_TRUE(recorded.has_value());
  EXPECT_GE(*recorded, 900);
  EXPECT_FALSE(fs::exists(part_file_path(camera, 1)));
}

// The same stop caught while the dropped FFmpeg is still ending: its quit
// line is already closed, so the line cannot be written, but it has not been
// reaped yet. The stop waits for it to end rather than counting it a failure.
TEST(Supervisor, AStopWhileTheDroppedFFmpegIsEndingWaitsForIt) {
  platform::ignore_sigpipe();
  testing::TempDir dir;
  const fs::path camera = dir.path() / "cam1.mkv";
  ReconnectOptions unhurried;
  unhurried.poll = std::chrono::minutes(10);
  const fs::path ending = fs::path(LUMETRA_FIXTURES_DIR) / "ffmpeg" / "ending_stream.sh";
  FfmpegRecorderLauncher launcher(ending, std::make_shared<MediaTool>(FFPROBE, PROBE_TIMEOUT),
                                  unhurried);
  auto handle = launcher.start("cam1", CameraKind::rtsp, recording_args(synthetic_input(), camera));
  ASSERT_TRUE(handle.has_value()) << handle.error();
  // The stand-in closes its quit line as soon as it runs, but on a busy
  // machine that can come after the start's watch. A stop that came first
  // would write its quit line, and then count the stand-in's own error exit
  // as a failed stop.
  ASSERT_TRUE(testing::wait_until([&] {
    return testing::read_file(dir.path() / "ffmpeg-cam1.log").find("quit line closed") !=
           std::string::npos;
  })) << "the stand-in did not close its quit line";

  auto stopped = (*handle)->stop();
  EXPECT_TRUE(stopped.has_value()) << stopped.error();
}

TEST(Supervisor, AReleasedHandleStopsAndJoinsByItself) {
  platform::ignore_sigpipe();
  testing::TempDir dir;
  const fs::path camera = dir.path() / "cam1.mkv";
  ReconnectOptions fast;
  fast.backoff = [](std::uint32_t) { return std::chrono::nanoseconds(100ms); };
  {
    FfmpegRecorderLauncher launcher(FFMPEG, std::make_shared<MediaTool>(FFPROBE, PROBE_TIMEOUT),
                                    fast);
    auto handle =
        launcher.start("cam1", CameraKind::rtsp, recording_args(synthetic_input(1.0), camera));
    ASSERT_TRUE(handle.has_value()) << handle.error();
    ASSERT_TRUE(wait_for_size(part_file_path(camera, 1), 1, testing::LOADED_MACHINE_LIMIT));
  }
  const auto deadline = std::chrono::steady_clock::now() + testing::LOADED_MACHINE_LIMIT;
  while (fs::exists(part_file_path(camera, 1)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_FALSE(fs::exists(part_file_path(camera, 1)));
  EXPECT_TRUE(duration_ms(camera).has_value());
}

}  // namespace
}  // namespace lumetra::ffmpeg
