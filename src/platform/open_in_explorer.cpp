#include "platform/open_in_explorer.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

extern char** environ;

namespace lumetra::platform {
namespace {

constexpr const char* OPENER = "xdg-open";

// The opener usually hands the path to a long-lived application and ends at
// once; a thread of its own collects its exit status whenever that happens.
void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the viewer is open all the same, and its exit
    // status stays unread until the program ends.
  }
}

}  // namespace

std::expected<void, std::string> open_in_explorer(const std::filesystem::path& path) {
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  // Our descriptors (database files, pipes of other children) are no business
  // of the viewer, which may stay open long after this call.
  ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  sigset_t no_signals;
  sigset_t all_signals;
  sigemptyset(&no_signals);
  sigfillset(&all_signals);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  ::posix_spawnattr_setsigmask(&attributes, &no_signals);
  ::posix_spawnattr_setsigdefault(&attributes, &all_signals);

  std::string program = OPENER;
  std::string argument = path.string();
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, OPENER, &actions, &attributes, argv, environ);
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected(std::string(OPENER) + ": " + std::strerror(rc));

  reap_in_background(pid);
  return {};
}

}  // namespace lumetra::platform
