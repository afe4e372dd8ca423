// Handles to an event sink: they forward while open, drop once closed, and a
// close never returns while an emit is still inside the sink.

#include "base/event_sink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumetra::base {
namespace {

using namespace std::chrono_literals;

class Collector final : public EventSink {
 public:
  ~Collector() override { close_handle(); }
  std::expected<void, std::string> emit(std::string_view event, std::string_view payload) override {
    seen.push_back(std::string(event) + " " + std::string(payload));
    return {};
  }
  std::vector<std::string> seen;
};

TEST(EventHandle, EveryCopyForwardsUntilTheOwnerClosesThenDropsSilently) {
  Collector sink;
  EventHandle task = sink.handle();
  EventHandle copy = task;
  ASSERT_TRUE(task.emit("a", "1").has_value());
  ASSERT_TRUE(copy.emit("b", "2").has_value());
  EXPECT_TRUE(copy.is_open());

  sink.close_handle();
  EXPECT_FALSE(task.is_open());
  EXPECT_FALSE(sink.handle().is_open());
  // Dropped, and still a success: the task that sends cannot tell and need not care.
  EXPECT_TRUE(task.emit("c", "3").has_value());
  EXPECT_TRUE(copy.emit("d", "4").has_value());
  emit_recording_status(copy, "s", "Completed", "done");
  EXPECT_EQ(sink.seen, (std::vector<std::string>{"a 1", "b 2"}));
}

// An emit that stays inside the sink until released.
class HeldSink final : public EventSink {
 public:
  ~HeldSink() override { close_handle(); }
  std::expected<void, std::string> emit(std::string_view, std::string_view) override {
    std::unique_lock lock(mutex_);
    inside_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    ++delivered;
    return {};
  }
  void wait_inside() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return inside_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::atomic<int> delivered{0};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool inside_ = false;
  bool released_ = false;
};

TEST(EventHandle, CloseWaitsForAnEmitInProgress) {
  HeldSink sink;
  EventHandle task = sink.handle();
  std::thread emitter([&] { (void)task.emit("late", "{}"); });
  sink.wait_inside();

  std::mutex mutex;
  std::condition_variable changed;
  bool closed = false;
  int delivered_when_closed = -1;
  std::thread closer([&] {
    sink.close_handle();
    std::lock_guard lock(mutex);
    delivered_when_closed = sink.delivered;
    closed = true;
    changed.notify_all();
  });
  {
    // Gives a close that does not wait the time to return while the emit is
    // still held; a close that waits lets this run out and is released below.
    std::unique_lock lock(mutex);
    changed.wait_for(lock, 200ms, [&] { return closed; });
  }
  sink.release();
  closer.join();
  emitter.join();
  EXPECT_EQ(delivered_when_closed, 1) << "close returned while an emit was inside the sink";
  // What comes after the close is dropped without entering the sink.
  EXPECT_TRUE(task.emit("later", "{}").has_value());
  EXPECT_EQ(sink.delivered.load(), 1);
}

}  // namespace
}  // namespace lumetra::base
