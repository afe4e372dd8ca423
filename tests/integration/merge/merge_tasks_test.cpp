// The merge tasks: background runs off the caller's thread, and the status
// event after a stop.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "application/merge/tasks.h"
#include "infrastructure/ffmpeg/media_tool.h"
#include "merge_fixture.h"

namespace lumetra::application {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::MergeTest;

class RecordingEmitter final : public base::EventSink {
 public:
  ~RecordingEmitter() override { close_handle(); }
  std::expected<void, std::string> emit(std::string_view event, std::string_view payload) override {
    std::lock_guard lock(mutex_);
    events.emplace_back(std::string(event), nlohmann::json::parse(payload));
    return {};
  }
  std::vector<std::pair<std::string, nlohmann::json>> events;

 private:
  std::mutex mutex_;
};

// Holds every merge at its start until opened; counts the merges and the threads they ran on.
class GatedMerger : public ffmpeg::VideoMerger {
 public:
  std::expected<void, std::string> merge(const std::vector<std::string>& arguments,
                                         const fs::path& output) const override {
    {
      std::unique_lock lock(mutex_);
      ++started_;
      threads_.push_back(std::this_thread::get_id());
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_; });
    }
    return real_.merge(arguments, output);
  }
  void wait_started(int count) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_ >= count; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  int started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }
  std::vector<std::thread::id> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable int started_ = 0;
  mutable std::vector<std::thread::id> threads_;
  bool open_ = false;
  ffmpeg::MediaTool real_{testing::FFMPEG, ffmpeg::MERGE_TIMEOUT};
};

nlohmann::json status_event(const std::string& id, const std::string& status,
                            std::string_view message) {
  return {{"sessionId", id}, {"status", status}, {"message", message}};
}

TEST_F(MergeTest, PostStopTaskMergesOffTheCallersThreadAndReportsCompletion) {
  seed_session("s1");
  auto gate = std::make_shared<GatedMerger>();
  processing.merger = gate;
  RecordingEmitter emitter;

  auto done = post_stop_task(emitter.handle(), processing, "s1", pool());
  // The call returned while the merge has not even begun its FFmpeg run.
  gate->wait_started(1);
  EXPECT_NE(gate->threads().at(0), std::this_thread::get_id());
  gate->open();
  done.wait();

  EXPECT_EQ(session_status("s1"), "Completed");
  ASSERT_EQ(emitter.events.size(), 1u);
  EXPECT_EQ(emitter.events[0].first, "recording://status");
  EXPECT_EQ(emitter.events[0].second,
            status_event("s1", "Completed", "Video đã ghép xong và lưu vào Tra cứu."));
}

TEST_F(MergeTest, ASecondStopDuringARunIsMergedByThatRunAndStillGetsItsEvent) {
  seed_session("first", true, "1700000100");
  auto gate = std::make_shared<GatedMerger>();
  processing.merger = gate;
  RecordingEmitter emitter;

  auto first = post_stop_task(emitter.handle(), processing, "first", pool());
  gate->wait_started(1);
  seed_session("second", true, "1700000200");
  auto second = post_stop_task(emitter.handle(), processing, "second", pool());
  gate->open();
  first.wait();
  second.wait();

  // The first run merged both; the second found nothing left.
  EXPECT_EQ(gate->started(), 2);
  EXPECT_EQ(gate->threads().at(0), gate->threads().at(1));
  EXPECT_EQ(session_status("second"), "Completed");
  // Each task sends its own event once its run is over; which comes first is open.
  ASSERT_EQ(emitter.events.size(), 2u);
  std::set<std::string> payloads{emitter.events[0].second.dump(), emitter.events[1].second.dump()};
  EXPECT_EQ(payloads, (std::set<std::string>{
                          status_event("first", "Completed", MERGE_COMPLETED_MESSAGE).dump(),
                          status_event("second", "Completed", MERGE_COMPLETED_MESSAGE).dump()}));
}

TEST_F(MergeTest, PostStopEventCarriesTheOutcomeOfTheRun) {
  RecordingEmitter emitter;
  seed_session("failed");
  fs::remove(session_folder("failed") / "cam1.mkv");
  post_stop_task(emitter.handle(), processing, "failed", pool()).wait();

  // A run that ends early (the processing lock's holder never gives up its
  // job here) leaves the session Processing.
  seed_session("waiting");
  ASSERT_TRUE(
      pool().execute("UPDATE processing_jobs SET status = 'RUNNING' WHERE id = 'job-waiting'"));
  post_stop_task(emitter.handle(), processing, "waiting", pool()).wait();

  post_stop_task(emitter.handle(), processing, "no-such-session", pool()).wait();

  ASSERT_EQ(emitter.events.size(), 2u);
  EXPECT_EQ(emitter.events[0].second,
            status_event("failed", "ProcessingFailed", MERGE_FAILED_MESSAGE));
  EXPECT_EQ(emitter.events[1].second, status_event("waiting", "Processing", MERGE_PENDING_MESSAGE));
}

// Counts into a counter that outlives it.
class CountingEmitter final : public base::EventSink {
 public:
  explicit CountingEmitter(std::shared_ptr<std::atomic<int>> count) : count_(std::move(count)) {}
  ~CountingEmitter() override { close_handle(); }
  std::expected<void, std::string> emit(std::string_view, std::string_view) override {
    ++*count_;
    return {};
  }

 private:
  std::shared_ptr<std::atomic<int>> count_;
};

TEST_F(MergeTest, APostStopTaskThatOutlivesItsEmitterSendsItNothing) {
  seed_session("s1");
  auto gate = std::make_shared<GatedMerger>();
  processing.merger = gate;
  auto delivered = std::make_shared<std::atomic<int>>(0);
  auto emitter = std::make_unique<CountingEmitter>(delivered);

  auto done = post_stop_task(emitter->handle(), processing, "s1", pool());
  gate->wait_started(1);
  emitter.reset();  // its owner goes while the merge is still held
  gate->open();
  done.wait();

  // The run itself is not cut short; only its event has nobody to go to.
  EXPECT_EQ(session_status("s1"), "Completed");
  EXPECT_EQ(delivered->load(), 0);
}

TEST_F(MergeTest, StartupAndRetryTasksRunOneMergeRunEach) {
  startup_merge_task(processing).wait();  // nothing pending: returns at once

  seed_session("s1", false);
  retry_merge_task(processing).wait();
  EXPECT_EQ(session_status("s1"), "Completed");

  seed_session("s2", false);
  startup_merge_task(processing).wait();
  EXPECT_EQ(session_status("s2"), "Completed");
}

}  // namespace
}  // namespace lumetra::application
