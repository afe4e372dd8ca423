/*
 * Keeps a process-wide list of steps behind a mutex and runs a copy of it in order.
 */
#include "app/dispatcher_restart.h"

#include <mutex>
#include <vector>

namespace lumetra::app {

namespace {

std::mutex& handover_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<std::function<void()>>& handovers() {
  static std::vector<std::function<void()>> steps;
  return steps;
}

}  // namespace

void add_restart_handover(std::function<void()> step) {
  std::lock_guard lock(handover_mutex());
  handovers().push_back(std::move(step));
}

void run_restart_handovers() {
  std::vector<std::function<void()>> steps;
  {
    std::lock_guard lock(handover_mutex());
    // Copied so that the steps run without the lock; a step may register another, which this run
    // does not include.
    steps = handovers();
  }
  for (auto& step : steps) step();
}

}  // namespace lumetra::app
