/*
 * Stops the direct children of this process, runs the registered hand-over steps and then replaces
 * the process image in place, so the new run keeps the same process id. Children are found by
 * their parent id in /proc, asked to end, collected, and killed only when the grace period runs
 * out. The hand-over steps come last before the exec because they prepare what the next image
 * inherits, such as the environment.
 */
#include "shell/restart.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/dispatcher_restart.h"

namespace lumetra::shell {

namespace {

// Direct children of this process, from /proc.
std::vector<pid_t> child_processes() {
  std::vector<pid_t> children;
  const pid_t self = getpid();
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    // A process can end between the directory read and this open; it is then skipped.
    if (!std::getline(stat, line)) continue;
    // The command name may hold blanks and parentheses; fields resume after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 1));
    char state = 0;
    long ppid = 0;
    // For "41 (a) b) S 7 ..." the text after the last ')' is " S 7 ...", which gives state S and
    // parent 7.
    if (fields >> state >> ppid && ppid == self) children.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return children;
}

bool reap_all(std::vector<pid_t>& children) {
  std::erase_if(children, [](pid_t pid) {
    const pid_t done = waitpid(pid, nullptr, WNOHANG);
    // waitpid returns 0 for a child that still runs, so that one stays in the list. ECHILD means
    // there is nothing left to collect; keeping such an entry would hold the caller until its
    // deadline.
    return done == pid || (done < 0 && errno == ECHILD);
  });
  return children.empty();
}

// Asks the children to end (FFmpeg closes its files on SIGTERM), then kills
// whatever is left after a grace period.
void stop_children() {
  auto children = child_processes();
  for (pid_t pid : children) kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!reap_all(children) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (pid_t pid : children) kill(pid, SIGKILL);
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
}

}  // namespace

std::string restart_process(const std::vector<std::string>& argv) {
  stop_children();
  app::run_restart_handovers();
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // This link leads to the running binary, whatever argv[0] or the working directory says.
  execv("/proc/self/exe", args.data());
  return std::strerror(errno);
}

}  // namespace lumetra::shell
