#pragma once
// The worker pool that runs command tasks. Command bodies block (database,
// locks, child processes), so a fixed pool could be starved by a few slow
// calls: this one starts another thread whenever a task arrives and no worker
// is idle. Threads beyond the core count end after a while without work.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace lumetra::app {

class TaskPool {
 public:
  explicit TaskPool(std::size_t core_threads,
                    std::chrono::milliseconds idle_timeout = std::chrono::seconds(60));
  ~TaskPool();  // waits for the queued and running tasks to end
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Runs `task` on a worker thread; it starts without waiting for other tasks
  // to finish. A task must not throw.
  void submit(std::function<void()> task);

  std::size_t thread_count() const;

 private:
  struct Shared;
  static void worker(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_;
};

// The process's pool, one core thread per processor; created on first use.
TaskPool& command_pool();

}  // namespace lumetra::app
