/*
 * Checks that one data root can be locked by one running program at a time, and that the lock can
 * pass to a restarted program without a gap. The lock follows the open descriptor: it lasts as
 * long as any process still holds a copy. The tests therefore start real child processes, then
 * drop the lock object and try to acquire the root again. A hand-over leaves the descriptor
 * inheritable and names it in an environment variable, which the next `acquire` reads and removes.
 */
#include "state/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "support/temp_dir.h"

extern char** environ;

namespace lumetra::state {
namespace {

using lumetra::testing::TempDir;

class InstanceLockTest : public ::testing::Test {
 protected:
  // The variable belongs to the whole process. One left set by an earlier test would make the next
  // `acquire` look at a descriptor that is not its own.
  void SetUp() override { unsetenv(INSTANCE_LOCK_FD_ENV); }
  void TearDown() override { unsetenv(INSTANCE_LOCK_FD_ENV); }
  std::filesystem::path root() const { return dir_.path() / "Corvantis"; }
  TempDir dir_;
};

TEST_F(InstanceLockTest, SecondHolderIsRefusedUntilTheFirstReleases) {
  // The same process is refused as well, so the lock belongs to the object and not to the process.
  // Moving it into an inner block ends it there, while `first` itself lives on.
  auto first = InstanceLock::acquire(root());
  ASSERT_TRUE(first.has_value()) << first.error().message;
  EXPECT_TRUE(std::filesystem::is_regular_file(root() / INSTANCE_LOCK_FILE_NAME));

  auto second = InstanceLock::acquire(root());
  ASSERT_FALSE(second.has_value());
  EXPECT_TRUE(second.error().already_running);
  EXPECT_NE(second.error().message.find("already running"), std::string::npos);
  EXPECT_NE(second.error().message.find(root().string()), std::string::npos);

  { InstanceLock released = std::move(*first); }
  EXPECT_TRUE(InstanceLock::acquire(root()).has_value());
}

TEST_F(InstanceLockTest, ADataRootThatIsAFileIsAnIoErrorNotAnotherInstance) {
  // The root's parent is a regular file, so the folder cannot be created. Callers need the flag to
  // tell this from a second instance.
  lumetra::testing::write_file(root(), "not a folder");
  auto lock = InstanceLock::acquire(root() / "below");
  ASSERT_FALSE(lock.has_value());
  EXPECT_FALSE(lock.error().already_running);
}

TEST_F(InstanceLockTest, LockDescriptorIsNotInheritedByChildProcesses) {
  auto lock = InstanceLock::acquire(root());
  ASSERT_TRUE(lock.has_value());
  pid_t child = 0;
  // The child only has to outlive the checks; it is killed long before the 30 seconds are over.
  char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
  ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);

  { InstanceLock released = std::move(*lock); }
  auto again = InstanceLock::acquire(root());
  EXPECT_TRUE(again.has_value()) << "a child process kept the lock";

  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST_F(InstanceLockTest, HandOverKeepsTheLockHeldByTheNextProgram) {
  auto lock = InstanceLock::acquire(root());
  ASSERT_TRUE(lock.has_value());
  // From here on children inherit the descriptor, which the test above shows is not the case by
  // default.
  ASSERT_TRUE(lock->hand_over_on_exec().has_value());
  ASSERT_NE(std::getenv(INSTANCE_LOCK_FD_ENV), nullptr);

  // The restarted program, standing in: it inherits the descriptor.
  pid_t next = 0;
  char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
  ASSERT_EQ(posix_spawnp(&next, "sleep", nullptr, nullptr, argv, environ), 0);
  // The child already has its own copy of the environment. In this process the variable must go,
  // or the next `acquire` would adopt the descriptor instead of competing for the lock.
  unsetenv(INSTANCE_LOCK_FD_ENV);

  { InstanceLock old_process_ends = std::move(*lock); }
  // The lock object is gone, so only the descriptor inherited by the child can cause this refusal.
  auto intruder = InstanceLock::acquire(root());
  ASSERT_FALSE(intruder.has_value());
  EXPECT_TRUE(intruder.error().already_running);

  kill(next, SIGKILL);
  // Waiting makes sure that the child has ended and its descriptor is closed before the root is
  // tried again.
  waitpid(next, nullptr, 0);
  EXPECT_TRUE(InstanceLock::acquire(root()).has_value());
}

// What the restarted program does at its start: a forked child has the
// descriptor like an exec'd program would, and must adopt it, since opening
// the file anew would conflict with the lock that it already holds.
TEST_F(InstanceLockTest, RestartedProgramAdoptsTheHandedOverDescriptor) {
  auto lock = InstanceLock::acquire(root());
  ASSERT_TRUE(lock.has_value());
  ASSERT_TRUE(lock->hand_over_on_exec().has_value());

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The parent still holds its lock object, so opening the file afresh would be refused; success
    // means that the descriptor was adopted.
    auto adopted = InstanceLock::acquire(root());
    int code = 0;
    if (!adopted.has_value())
      code = 1;
    else if (std::getenv(INSTANCE_LOCK_FD_ENV) != nullptr)
      code = 2;
    // Leaves without running the test framework's remaining code a second time in the child. The
    // result travels as the exit code, since the parent does not see assertions made here.
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The restarted program's first children (the web view's own processes) may
// start before the core adopts the lock; they must not take it with them, or
// the data root stays locked after the program has ended.
TEST_F(InstanceLockTest, ChildrenStartedBeforeTheAdoptionDoNotInheritTheLock) {
  auto lock = InstanceLock::acquire(root());
  ASSERT_TRUE(lock.has_value());
  ASSERT_TRUE(lock->hand_over_on_exec().has_value());
  // Tells the child when the parent has dropped its copy of the lock. Without this signal the
  // final check could fail because of the parent and not because of the early child.
  int old_gone[2];
  ASSERT_EQ(pipe(old_gone), 0);

  pid_t restarted = fork();
  ASSERT_GE(restarted, 0);
  if (restarted == 0) {
    // With its own write end closed, the child gets an end of file and exits with 4 if the parent
    // ends early, instead of waiting forever.
    close(old_gone[1]);
    // Has to come before the spawn: a child that has already inherited the descriptor keeps it.
    keep_handed_over_lock_from_children();
    pid_t early = 0;
    char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
    if (posix_spawnp(&early, "sleep", nullptr, nullptr, argv, environ) != 0) _exit(3);
    auto adopted = InstanceLock::acquire(root());
    if (!adopted.has_value()) _exit(1);
    { InstanceLock program_ends = std::move(*adopted); }
    char byte = 0;
    if (read(old_gone[0], &byte, 1) != 1) _exit(4);
    // The old program's copy is gone too: only the early child could still
    // hold the lock now.
    const bool free_again = InstanceLock::acquire(root()).has_value();
    kill(early, SIGKILL);
    waitpid(early, nullptr, 0);
    _exit(free_again ? 0 : 2);
  }
  close(old_gone[0]);
  { InstanceLock old_process_ends = std::move(*lock); }
  // Sent only after the block above has released the parent's lock.
  ASSERT_EQ(write(old_gone[1], "x", 1), 1);
  close(old_gone[1]);
  int status = 0;
  ASSERT_EQ(waitpid(restarted, &status, 0), restarted);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not adopted, 2: an early child kept the lock";
}

TEST_F(InstanceLockTest, AHandOverVariableThatNamesNoLockIsIgnored) {
  std::filesystem::create_directories(root());
  int unrelated = ::open(dir_.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(unrelated, 0);
  // In turn: no number, a negative one, a descriptor number far beyond those in use, and an open
  // descriptor that is not the lock file. Each must lead to an ordinary new lock, which is
  // released at the end of the pass so that the next value can be tried.
  for (std::string value :
       {std::string("abc"), std::string("-1"), std::string("999999"), std::to_string(unrelated)}) {
    setenv(INSTANCE_LOCK_FD_ENV, value.c_str(), 1);
    auto lock = InstanceLock::acquire(root());
    ASSERT_TRUE(lock.has_value()) << value;
    // The variable is removed even when it is ignored, so that it is not passed on to child
    // processes.
    EXPECT_EQ(std::getenv(INSTANCE_LOCK_FD_ENV), nullptr) << value;
  }
  ::close(unrelated);
}

}  // namespace
}  // namespace lumetra::state
