/*
 * Runs queued tasks on detached threads that are started on demand and share one mutex-guarded
 * block. submit queues a task, then wakes an idle worker or starts a new one; a worker drains the
 * queue, waits, and ends on shutdown or when surplus. Threads hold the block by shared pointer, so
 * it stays valid while the last worker leaves after the pool object is gone.
 */
#include "app/dispatcher_pool.h"

#include <algorithm>
#include <thread>

namespace lumetra::app {

struct TaskPool::Shared {
  std::mutex mutex;
  std::condition_variable work_ready;
  std::condition_variable all_done;
  std::deque<std::function<void()>> queue;
  std::size_t core_threads = 1;
  std::chrono::milliseconds idle_timeout{};
  std::size_t threads = 0;
  // Includes workers already notified that have not yet retaken the lock. Their task is still
  // queued, so with one idle worker and one unclaimed task, a second submit compares 1 < 2 and
  // starts a thread.
  std::size_t idle = 0;
  bool stopping = false;
};

TaskPool::TaskPool(std::size_t core_threads, std::chrono::milliseconds idle_timeout)
    : shared_(std::make_shared<Shared>()) {
  shared_->core_threads = std::max<std::size_t>(core_threads, 1);
  shared_->idle_timeout = idle_timeout;
}

TaskPool::~TaskPool() {
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  shared_->work_ready.notify_all();
  shared_->all_done.wait(lock, [this] { return shared_->threads == 0; });
}

void TaskPool::submit(std::function<void()> task) {
  bool start_thread = false;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->queue.push_back(std::move(task));
    // Every queued task needs an idle worker of its own, or a new one.
    if (shared_->idle < shared_->queue.size()) {
      // Counted under the lock before the thread exists, so the destructor cannot see zero while a
      // worker is about to start.
      ++shared_->threads;
      start_thread = true;
    } else {
      shared_->work_ready.notify_one();
    }
  }
  if (start_thread) std::thread(&TaskPool::worker, shared_).detach();
}

std::size_t TaskPool::thread_count() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->threads;
}

void TaskPool::worker(std::shared_ptr<Shared> shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    if (!shared->queue.empty()) {
      auto task = std::move(shared->queue.front());
      shared->queue.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // the task's captures go before the next wait
      lock.lock();
      continue;
    }
    // Reached only with an empty queue, so shutdown still runs everything queued.
    if (shared->stopping) break;
    ++shared->idle;
    const bool woken = shared->work_ready.wait_for(
        lock, shared->idle_timeout, [&] { return !shared->queue.empty() || shared->stopping; });
    --shared->idle;
    // With 4 core threads and 6 running, two may time out and leave; the rest wait again.
    if (!woken && shared->threads > shared->core_threads) break;
  }
  --shared->threads;
  if (shared->threads == 0) shared->all_done.notify_all();
}

TaskPool& command_pool() {
  // Never destroyed: tasks may still run while the process exits.
  static TaskPool* pool = new TaskPool(std::max(1u, std::thread::hardware_concurrency()));
  return *pool;
}

}  // namespace lumetra::app
