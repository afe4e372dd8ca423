// The processing lock admits one holder and hands itself out in arrival order.

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "state/services.h"

namespace {

using lumetra::state::ProcessingLock;

TEST(ProcessingLock, OneHolderAtATime) {
  ProcessingLock lock;
  ASSERT_TRUE(lock.try_lock());
  EXPECT_FALSE(lock.try_lock());
  lock.unlock();
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
}

TEST(ProcessingLock, WaitersGetItInTheOrderTheyAsked) {
  ProcessingLock lock;
  lock.lock();
  std::mutex order_mutex;
  std::vector<int> order;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 5; ++i) {
    waiters.emplace_back([&, i] {
      std::lock_guard held(lock);
      std::lock_guard guard(order_mutex);
      order.push_back(i);
    });
    // Each waiter is in the queue before the next one starts.
    while (lock.queued() != static_cast<std::uint64_t>(i + 2)) std::this_thread::yield();
  }
  lock.unlock();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
