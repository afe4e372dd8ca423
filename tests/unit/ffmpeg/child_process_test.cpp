// The platform's child processes, driven with small scripts as stand-ins.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace {

using lumetra::platform::ChildProcess;
using lumetra::platform::deadline_after;
using lumetra::platform::ExitStatus;
using lumetra::platform::OutputTarget;
using lumetra::platform::ProcessSpec;
using lumetra::platform::StdinMode;
using namespace std::chrono_literals;

std::string fixture(const char* name) {
  return std::string(LUMETRA_FIXTURES_DIR) + "/ffmpeg/" + name;
}

// True once the pid is no longer an unreaped child of ours.
bool reaped(pid_t pid) {
  return ::waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// True when the process no longer runs (gone, or a zombie of another parent).
bool stopped_running(pid_t pid) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const char state = line[line.rfind(')') + 2];
    if (state == 'Z' || state == 'X') return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

class ChildProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { lumetra::platform::ignore_sigpipe(); }
};

TEST_F(ChildProcessTest, ChildStartsCleanInItsOwnGroup) {
  // A descriptor without close-on-exec must still not reach the child.
  const int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  ASSERT_EQ(::dup2(leaky, 100), 100);
  ::close(leaky);

  ProcessSpec spec{fixture("child_env.sh"), {"100", "two words", "", "\"quoted\"", "a;b|c"}};
  spec.stdout_target = OutputTarget::pipe();
  auto child = ChildProcess::spawn(spec);
  ::close(100);
  ASSERT_TRUE(child) << child.error();
  auto status = child->wait_until(std::nullopt);
  ASSERT_TRUE(status && *status);
  ASSERT_TRUE(child->drain_output());
  EXPECT_EQ(**status, ExitStatus::exited_with(0));
  EXPECT_EQ(child->stdout_bytes(),
            "own_group=yes\nleaked_fd=no\nstdin=/dev/null\nsigpipe_ignored=no\narg_count=5\n"
            "arg=[two words]\narg=[]\narg=[\"quoted\"]\narg=[a;b|c]\n");
}

TEST_F(ChildProcessTest, ExitStatusesAreReportedWithTheirOwnText) {
  struct Case {
    const char* script;
    std::vector<std::string> args;
    ExitStatus expected;
    const char* text;
  };
  const Case cases[] = {
      {"emit_and_exit.sh", {"", "0"}, ExitStatus::exited_with(0), "exit code 0"},
      {"emit_and_exit.sh", {"", "3"}, ExitStatus::exited_with(3), "exit code 3"},
      {"emit_and_exit.sh", {"", "255"}, ExitStatus::exited_with(255), "exit code 255"},
      {"kill_self.sh", {"TERM"}, ExitStatus::killed_by(15), "killed by signal 15"},
      {"kill_self.sh", {"KILL"}, ExitStatus::killed_by(9), "killed by signal 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto child = ChildProcess::spawn({fixture(c.script), c.args});
    ASSERT_TRUE(child) << child.error();
    auto status = child->wait_until(std::nullopt);
    ASSERT_TRUE(status && *status);
    EXPECT_EQ(**status, c.expected);
    EXPECT_EQ((*status)->describe(), c.text);
    EXPECT_EQ((*status)->success(), c.expected == ExitStatus::exited_with(0));
  }
}

TEST_F(ChildProcessTest, MissingOrNonExecutableProgramFailsWithTheSystemText) {
  lumetra::testing::TempDir dir;
  lumetra::testing::write_file(dir.path() / "plain.txt", "not a program");
  EXPECT_EQ(ChildProcess::spawn({dir.path() / "absent"}).error(), "No such file or directory");
  EXPECT_EQ(ChildProcess::spawn({dir.path() / "plain.txt"}).error(), "Permission denied");
}

TEST_F(ChildProcessTest, UnwritableOutputFileFailsBeforeAnythingStarts) {
  lumetra::testing::TempDir dir;
  lumetra::testing::write_file(dir.path() / "file", "");
  ProcessSpec spec{fixture("recorder.sh")};
  spec.stderr_target = OutputTarget::file_at(dir.path() / "file" / "ffmpeg-cam1.log");
  EXPECT_EQ(ChildProcess::spawn(spec).error(), "Not a directory");
}

TEST_F(ChildProcessTest, RecorderStopsOnQuitLineAndItsLogIsEmptiedAtStart) {
  lumetra::testing::TempDir dir;
  const auto log = dir.path() / "ffmpeg-cam1.log";
  lumetra::testing::write_file(log, "left over from the last run\n");
  ProcessSpec spec{fixture("recorder.sh")};
  spec.stdin_mode = StdinMode::pipe;
  spec.stderr_target = OutputTarget::file_at(log);
  auto child = ChildProcess::spawn(spec);
  ASSERT_TRUE(child) << child.error();

  ASSERT_TRUE(child->write_stdin("q\n"));
  child->close_stdin();
  auto status = child->wait_until(deadline_after(10s));
  ASSERT_TRUE(status && *status);
  EXPECT_EQ(**status, ExitStatus::exited_with(0));
  EXPECT_EQ(lumetra::testing::read_file(log), "recording\nstopped\n");
}

TEST_F(ChildProcessTest, ChildIgnoringQuitIsKilledAfterTheLimit) {
  ProcessSpec spec{fixture("recorder.sh"), {"stubborn"}};
  spec.stdin_mode = StdinMode::pipe;
  auto child = ChildProcess::spawn(spec);
  ASSERT_TRUE(child) << child.error();
  ASSERT_TRUE(child->write_stdin("q\n"));
  auto status = child->wait_until(deadline_after(200ms));
  ASSERT_TRUE(status);
  EXPECT_FALSE(*status) << "still running at the deadline";
  auto killed = child->kill();
  ASSERT_TRUE(killed);
  EXPECT_EQ(killed->describe(), "killed by signal 9");
  EXPECT_TRUE(reaped(child->pid()));
}

TEST_F(ChildProcessTest, WritingToAChildThatHasEndedFailsWithoutKillingUs) {
  ProcessSpec spec{fixture("emit_and_exit.sh"), {"", "0"}};
  spec.stdin_mode = StdinMode::pipe;
  auto child = ChildProcess::spawn(spec);
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->wait_until(std::nullopt));
  EXPECT_EQ(child->write_stdin("q\n").error(), "Broken pipe");
}

TEST_F(ChildProcessTest, ReleasingTheHandleKillsTheWholeGroupAndReapsTheChild) {
  lumetra::testing::TempDir dir;
  const auto pid_file = dir.path() / "grandchild.pid";
  pid_t pid = -1;
  {
    ProcessSpec spec{fixture("sleeper.sh"), {pid_file.string()}};
    spec.stdout_target = OutputTarget::pipe();
    auto child = ChildProcess::spawn(spec);
    ASSERT_TRUE(child) << child.error();
    pid = child->pid();
    // Wait until the grandchild's pid has been written.
    for (int i = 0; i < 500 && lumetra::testing::read_file(pid_file).empty(); ++i) {
      std::this_thread::sleep_for(10ms);
    }
  }
  EXPECT_TRUE(reaped(pid));
  const pid_t grandchild = std::stoi(lumetra::testing::read_file(pid_file));
  EXPECT_TRUE(stopped_running(grandchild));
}

TEST_F(ChildProcessTest, HugeOutputOnBothPipesDoesNotBlock) {
  constexpr size_t size = 16 << 20;
  ProcessSpec spec{fixture("huge_output.sh"), {std::to_string(size)}};
  spec.stdout_target = OutputTarget::pipe();
  spec.stderr_target = OutputTarget::pipe();
  auto child = ChildProcess::spawn(spec);
  ASSERT_TRUE(child);
  auto status = child->wait_until(deadline_after(120s));
  ASSERT_TRUE(status && *status) << "the child blocked on a full pipe";
  ASSERT_TRUE(child->drain_output());
  EXPECT_EQ(child->stdout_bytes().size(), size);
  EXPECT_EQ(child->stderr_bytes().size(), size);
}

TEST(Deadline, LimitTooLargeToRepresentMeansNoLimit) {
  EXPECT_FALSE(deadline_after(std::chrono::nanoseconds::max()).has_value());
  EXPECT_TRUE(deadline_after(0s).has_value());
}

}  // namespace
