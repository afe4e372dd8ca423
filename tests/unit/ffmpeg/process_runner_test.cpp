/*
 * Starts real scripts through run_captured_process and checks what comes back: the output after a
 * clean exit, otherwise an error text. A launcher that forwards to the real one keeps the request
 * and the pid, so tests can also check the stream settings and that the child was reaped.
 */
#include "infrastructure/ffmpeg/process_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>

#include "support/temp_dir.h"

namespace {

using lumetra::ffmpeg::ProcessInvocation;
using lumetra::ffmpeg::run_captured_process;
using namespace std::chrono_literals;

std::string fixture(const char* name) {
  return std::string(LUMETRA_FIXTURES_DIR) + "/ffmpeg/" + name;
}

// Forwards to the real launcher and remembers what was asked for.
class RecordingLauncher : public lumetra::platform::ProcessLauncher {
 public:
  // The pid is stored only when the spawn worked, so -1 means that there is no child to look for.
  std::expected<lumetra::platform::ChildProcess, std::string> launch(
      const lumetra::platform::ProcessSpec& spec) override {
    spec_ = spec;
    auto child = lumetra::platform::ChildProcess::spawn(spec);
    if (child) pid_ = child->pid();
    return child;
  }
  lumetra::platform::ProcessSpec spec_;
  pid_t pid_ = -1;
};

struct RunCase {
  const char* name;
  const char* script;
  std::vector<std::string> args;
  std::chrono::nanoseconds timeout;
  std::expected<std::string, std::string> expected;
};

TEST(RunCapturedProcess, ResultByHowTheChildEnds) {
  // Output is handed over only after exit code 0; the text "lost" printed before exit code 1 is
  // dropped.
  const RunCase cases[] = {
      {"clean exit with output", "emit_and_exit.sh", {"frame bytes", "0"}, 30s, "frame bytes"},
      {"clean exit without output", "emit_and_exit.sh", {"", "0"}, 30s, ""},
      {"output then exit code 1",
       "emit_and_exit.sh",
       {"lost", "1"},
       30s,
       std::unexpected("process failed")},
      {"killed by a signal", "kill_self.sh", {"KILL"}, 30s, std::unexpected("process failed")},
      {"still running at the deadline",
       "sleeper.sh",
       {},
       300ms,
       std::unexpected("process timed out")},
      {"limit of zero", "sleeper.sh", {}, 0s, std::unexpected("process timed out")},
      {"program missing", "no-such-program", {}, 30s, std::unexpected("No such file or directory")},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLauncher launcher;
    auto result = run_captured_process({c.timeout, fixture(c.script), c.args}, launcher);
    EXPECT_EQ(result, c.expected);
    // Whatever happened, no child is left running or unreaped.
    if (launcher.pid_ > 0) {
      // With WNOHANG, waitpid gives 0 for a child still running and the pid for one not yet
      // reaped. Only -1 shows that nothing is left. The guard above matters because a pid of -1
      // would mean any child.
      EXPECT_EQ(::waitpid(launcher.pid_, nullptr, WNOHANG), -1);
    }
  }
}

// The script prints its standard input and each argument in brackets, which would reveal a split
// at a space or added quotes.
TEST(RunCapturedProcess, ArgumentsPassUnquotedAndOnlyStandardOutputIsCaptured) {
  RecordingLauncher launcher;
  auto result = run_captured_process(
      {30s, fixture("child_env.sh"), {"100", "video=HD Webcam", "C:/a b/cam1.mkv"}}, launcher);
  ASSERT_TRUE(result) << result.error();
  EXPECT_NE(result->find("stdin=/dev/null\n"), std::string::npos);
  EXPECT_NE(result->find("arg=[video=HD Webcam]\narg=[C:/a b/cam1.mkv]\n"), std::string::npos);
  EXPECT_EQ(launcher.spec_.stderr_target.kind, lumetra::platform::OutputTarget::Kind::null_device);
}

TEST(RunCapturedProcess, HugeOutputIsReadWhileHugeErrorOutputNeverBlocks) {
  // 32 MiB is far more than a pipe holds, so the child can finish only if its output is read while
  // it runs.
  constexpr size_t size = 32 << 20;
  auto result = run_captured_process({120s, fixture("huge_output.sh"), {std::to_string(size)}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->size(), size);
  // The output is all zero bytes, so handling it as a C string anywhere would lose it.
  EXPECT_EQ(result->find_first_not_of('\0'), std::string::npos);
}

}  // namespace
