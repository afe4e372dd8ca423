// A program that dies (here: kill -9) takes its children with it: the ones
// started to be killed die at once, the ones started to be terminated get
// SIGTERM and may finish their work first.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace lumetra::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* HOLDER_ENV = "LUMETRA_PROGRAM_DEATH_DIR";

bool process_alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return false;
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // A zombie no longer runs.
  auto close = text.rfind(')');
  return close != std::string::npos && text.size() > close + 2 && text[close + 2] != 'Z';
}

// Run only as the program that gets killed: starts its children from a worker
// thread that then ends (the children must survive that), writes their pids
// and waits to be killed.
TEST(ProgramDeath, DISABLED_Holder) {
  const char* dir_text = std::getenv(HOLDER_ENV);
  ASSERT_NE(dir_text, nullptr);
  const fs::path dir = dir_text;
  std::optional<ChildProcess> killed_child;
  std::optional<ChildProcess> terminated_child;
  std::thread([&] {
    killed_child = *ChildProcess::spawn({.program = "/bin/sleep", .arguments = {"300"}});
    terminated_child = *ChildProcess::spawn(
        {.program = "/bin/sh",
         .arguments = {"-c",
                       "trap 'echo finished > \"$0\"; exit 0' TERM; while :; do sleep 0.05; done",
                       (dir / "terminated.txt").string()},
         .on_program_death = OnProgramDeath::terminate});
  }).join();
  std::this_thread::sleep_for(300ms);  // both children outlived the thread that asked for them
  ASSERT_TRUE(process_alive(killed_child->pid()));
  ASSERT_TRUE(process_alive(terminated_child->pid()));
  {
    std::ofstream pids(dir / "pids.tmp");
    pids << killed_child->pid() << ' ' << terminated_child->pid() << '\n';
  }
  fs::rename(dir / "pids.tmp", dir / "pids.txt");
  std::this_thread::sleep_for(300s);
}

TEST(ProgramDeath, ChildrenDieWithAKilledProgram) {
  testing::TempDir dir;
  ASSERT_EQ(::setenv(HOLDER_ENV, dir.path().c_str(), 1), 0);
  auto holder = ChildProcess::spawn({.program = "/proc/self/exe",
                                     .arguments = {"--gtest_filter=ProgramDeath.DISABLED_Holder",
                                                   "--gtest_also_run_disabled_tests"}});
  ::unsetenv(HOLDER_ENV);
  ASSERT_TRUE(holder.has_value()) << holder.error();

  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (!fs::exists(dir.path() / "pids.txt") && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(fs::exists(dir.path() / "pids.txt"));
  pid_t killed = 0;
  pid_t terminated = 0;
  std::ifstream(dir.path() / "pids.txt") >> killed >> terminated;

  ASSERT_EQ(::kill(holder->pid(), SIGKILL), 0);
  auto status = holder->wait_until(std::nullopt);
  ASSERT_TRUE(status.has_value() && status->has_value());
  EXPECT_EQ(**status, ExitStatus::killed_by(SIGKILL));

  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while ((process_alive(killed) || process_alive(terminated)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(process_alive(killed));
  EXPECT_FALSE(process_alive(terminated));
  std::ifstream finished(dir.path() / "terminated.txt");
  std::string word;
  finished >> word;
  EXPECT_EQ(word, "finished") << "the terminated child had no chance to finish its work";
}

}  // namespace
}  // namespace lumetra::platform
