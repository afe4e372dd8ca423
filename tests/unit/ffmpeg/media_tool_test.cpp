// The probers' process handling, with ffprobe replaced by small scripts.

#include "infrastructure/ffmpeg/media_tool.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace lumetra::ffmpeg;
using namespace std::chrono_literals;

// The file is not checked for, which lets the "program missing" cases name a script that does not
// exist.
std::string fixture(const char* name) {
  return std::string(LUMETRA_FIXTURES_DIR) + "/ffmpeg/" + name;
}

// Remembers what would have run and starts a stand-in instead.
class StandInLauncher : public lumetra::platform::ProcessLauncher {
 public:
  StandInLauncher(std::string program, std::vector<std::string> arguments)
      : program_(std::move(program)), arguments_(std::move(arguments)) {}
  // The request is saved before the swap, so tests see what the tool really asked for. Only the
  // program and its arguments are replaced; the stream settings stay as requested, so the script's
  // output reaches the tool the same way ffprobe's would.
  std::expected<lumetra::platform::ChildProcess, std::string> launch(
      const lumetra::platform::ProcessSpec& spec) override {
    asked = spec;
    auto replaced = spec;
    replaced.program = program_;
    replaced.arguments = arguments_;
    return lumetra::platform::ChildProcess::spawn(replaced);
  }
  // Holds the latest request only. Read it before the next launch overwrites it.
  lumetra::platform::ProcessSpec asked;

 private:
  std::string program_;
  std::vector<std::string> arguments_;
};

// Both values are JSON strings, as ffprobe writes them. The duration is in seconds and comes back
// in milliseconds: "2.500000" becomes 2500.
const std::string GOOD_REPORT = R"({"format":{"duration":"2.500000","size":"4096"}})";

// One launcher serves both probes. The path with a space has to arrive as a single list element
// without quotes.
TEST(MediaTool, AsksFfprobeForTheFormatOfOneFile) {
  StandInLauncher launcher(fixture("emit_and_exit.sh"), {GOOD_REPORT, "0"});
  MediaTool tool("/opt/tools/ffprobe", PROBE_TIMEOUT, launcher);

  EXPECT_EQ(tool.probe_media("/videos/a b.mp4"), (MediaInfo{2500, 4096}));
  EXPECT_EQ(launcher.asked.program, "/opt/tools/ffprobe");
  EXPECT_EQ(launcher.asked.arguments,
            (std::vector<std::string>{
                "-v", "error", "-show_entries",
                "format=duration,size:stream=codec_name,width,height,avg_frame_rate", "-of", "json",
                "/videos/a b.mp4"}));

  // The source file check asks for the format fields alone, without the stream entries of the full
  // probe.
  EXPECT_TRUE(tool.probe_source_file("/tmp/s/cam1.mkv"));
  EXPECT_EQ(launcher.asked.arguments,
            (std::vector<std::string>{"-v", "error", "-show_entries", "format=duration,size", "-of",
                                      "json", "/tmp/s/cam1.mkv"}));
}

// Both probes must report the same error for the same failure. The first case prints a valid
// report but exits with 1, which proves that the exit code is looked at before the output.
TEST(MediaTool, FailuresCarryTheProbersOwnTexts) {
  const struct {
    const char* name;
    const char* script;
    std::vector<std::string> args;
    std::chrono::nanoseconds timeout;
    std::string error;
  } cases[] = {
      {"non-zero exit is not parsed",
       "emit_and_exit.sh",
       {GOOD_REPORT, "1"},
       10s,
       "ffprobe failed"},
      {"limit passes", "sleeper.sh", {}, 200ms, "ffprobe timed out"},
      {"report without format",
       "emit_and_exit.sh",
       {R"({"streams":[]})", "0"},
       10s,
       "missing format"},
      {"program missing", "absent-ffprobe", {}, 10s, "No such file or directory"},
  };
  // Every case launches its script twice, once for each probe, so the sleeper case takes at least
  // two time limits, about 400 ms.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInLauncher launcher(fixture(c.script), c.args);
    MediaTool tool("ffprobe", c.timeout, launcher);
    EXPECT_EQ(tool.probe_media("clip.mkv"), std::unexpected(c.error));
    EXPECT_EQ(tool.probe_source_file("clip.mkv"), std::unexpected(c.error));
  }
}

// The second parameter of merge must not leak into the command: "ignored.mp4" is absent from the
// expected arguments, which already name their own output file.
TEST(MediaTool, MergeRunsTheArgumentsAsTheyAre) {
  StandInLauncher launcher(fixture("emit_and_exit.sh"), {"", "0"});
  MediaTool merger("/opt/tools/ffmpeg", MERGE_TIMEOUT, launcher);
  const std::vector<std::string> args{"-i", "a b.mkv", "-f", "mp4", "out.mp4.processing"};

  EXPECT_TRUE(merger.merge(args, "ignored.mp4"));
  EXPECT_EQ(launcher.asked.program, "/opt/tools/ffmpeg");
  EXPECT_EQ(launcher.asked.arguments, args);
  // Nothing FFmpeg says is read, and it never waits for input.
  EXPECT_EQ(launcher.asked.stdin_mode, lumetra::platform::StdinMode::null_device);
  EXPECT_EQ(launcher.asked.stdout_target.kind, lumetra::platform::OutputTarget::Kind::null_device);
  EXPECT_EQ(launcher.asked.stderr_target.kind, lumetra::platform::OutputTarget::Kind::null_device);
}

// Death by a signal gives the same text as a non-zero exit, while a launch error is passed on in
// the system's words.
TEST(MediaTool, MergeFailures) {
  const struct {
    const char* name;
    const char* script;
    std::vector<std::string> args;
    std::chrono::nanoseconds timeout;
    std::string error;
  } cases[] = {
      {"non-zero exit", "emit_and_exit.sh", {"", "1"}, 10s, "ffmpeg merge failed"},
      {"killed by a signal", "kill_self.sh", {"TERM"}, 10s, "ffmpeg merge failed"},
      {"limit passes", "sleeper.sh", {}, 300ms, "ffmpeg merge timed out"},
      {"program missing", "absent-ffmpeg", {}, 10s, "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInLauncher launcher(fixture(c.script), c.args);
    MediaTool merger("ffmpeg", c.timeout, launcher);
    EXPECT_EQ(merger.merge({"out.mp4"}, "out.mp4"), std::unexpected(c.error));
  }
}

}  // namespace
