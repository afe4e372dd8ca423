// Many starts at once: one session per request id, one active session per
// workstation, workstations side by side.

#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "commands/recording.h"
#include "flow_fixture.h"
#include "state/recording_registry.h"

namespace lumetra::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts many recordings at the same moment and checks that the replies, the packing_sessions
// table and the process list agree. start_all runs one thread per request and returns the outcomes
// in request order; the tests then count distinct session ids and refusals, wait for camera data
// and stop what they started. processes_mentioning reads the command lines under /proc, so
// recorders are found by the session folder they write to. The last test needs no application and
// drives state::FifoMutex on its own.
int processes_mentioning(const std::string& needle) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Process directories are named by number; entries such as "meminfo" or "self" hold a
    // non-digit and are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
    // Arguments in cmdline are separated by NUL bytes, so the file is read whole; a process that
    // has ended meanwhile gives an empty text and is not counted.
    std::string text((std::istreambuf_iterator<char>(cmdline)), {});
    if (text.find(needle) != std::string::npos) ++count;
  }
  return count;
}

class Concurrency : public RecordingFlow {
 protected:
  void SetUp() override {
    camera_a.emplace();
    camera_b.emplace();
    // The workstations share no camera source, since one source configured twice would refuse a
    // start.
    configure({{.code = "BAN01",
                .camera1 = rtsp_camera(camera_a->url()),
                .camera2 = rtsp_camera(camera_b->url())},
               {.code = "BAN02",
                .camera1 = usb_camera("Test Cam A"),
                .camera2 = usb_camera("Test Cam B")}});
  }

  std::vector<std::expected<records::ActiveSession, records::CommandError>> start_all(
      const std::vector<records::StartRecordingRequest>& requests) {
    std::vector<std::future<std::expected<records::ActiveSession, records::CommandError>>> calls;
    for (const auto& r : requests) {
      // std::launch::async forces a thread per call; the default policy may defer the calls and
      // run them one by one in get().
      calls.push_back(std::async(
          std::launch::async, [this, r] { return commands::start_recording(state(), events, r); }));
    }
    std::vector<std::expected<records::ActiveSession, records::CommandError>> outcomes;
    for (auto& call : calls) outcomes.push_back(call.get());
    return outcomes;
  }
};

TEST_F(Concurrency, OneRequestIdSentTwentyTimesMakesOneSessionWithOneSetOfRecorders) {
  auto outcomes = start_all(std::vector<records::StartRecordingRequest>(20, request("same")));
  std::set<std::string> ids;
  for (const auto& outcome : outcomes) {
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
    ids.insert(outcome->id);
  }
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(count_rows(state().pool, "SELECT count(*) FROM packing_sessions"), 1);
  const std::string folder = (app.temp_root() / *ids.begin()).string();
  EXPECT_EQ(processes_mentioning(folder), 2) << "one FFmpeg per camera";
  ASSERT_TRUE(cameras_recorded(*ids.begin(), 2));
  EXPECT_TRUE(commands::stop_recording(state(), events, {*ids.begin()}).has_value());
}

TEST_F(Concurrency, DifferentRequestIdsOnOneWorkstationStartOneSessionAndBothWorkstationsRecord) {
  std::vector<records::StartRecordingRequest> requests;
  // Ten requests compete for BAN02 and one goes to BAN01: one of the ten wins, so two ids start
  // and nine are refused.
  for (int i = 0; i < 10; ++i) requests.push_back(request("ban02-" + std::to_string(i), "BAN02"));
  requests.push_back(request("ban01", "BAN01"));
  auto outcomes = start_all(requests);

  std::set<std::string> started;
  int refused = 0;
  for (const auto& outcome : outcomes) {
    if (outcome) {
      started.insert(outcome->id);
    } else {
      EXPECT_EQ(outcome.error().code, "DUPLICATE_ACTIVE_SESSION");
      EXPECT_EQ(outcome.error().message, "an active session already exists for this workstation");
      ++refused;
    }
  }
  EXPECT_EQ(started.size(), 2u) << "one session on each workstation";
  EXPECT_EQ(refused, 9);
  auto active = commands::get_active_sessions(state());
  ASSERT_TRUE(active.has_value());
  ASSERT_EQ(active->size(), 2u);
  for (const std::string& id : started) ASSERT_TRUE(cameras_recorded(id, 2)) << id;
  for (const std::string& id : started) {
    auto stopped = commands::stop_recording(state(), events, {id});
    EXPECT_TRUE(stopped.has_value()) << id << ": " << stopped.error().message;
  }
}

TEST(WorkstationLock, ServesWaitersInTheOrderTheyAsked) {
  state::FifoMutex lock;
  // Held by the test thread from here, so the waiters have to queue until it unlocks.
  lock.lock();
  std::mutex order_mutex;
  std::vector<int> order;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 8; ++i) {
    // i is captured by value because the loop changes it while the threads run.
    waiters.emplace_back([&, i] {
      lock.lock();
      {
        // Guards the vector separately, so recording the order does not depend on the lock under
        // test.
        std::lock_guard guard(order_mutex);
        order.push_back(i);
      }
      lock.unlock();
    });
    // The next waiter asks only once this one is queued.
    while (lock.queued() < static_cast<std::size_t>(i + 1)) std::this_thread::yield();
  }
  lock.unlock();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(lock.try_lock());
  EXPECT_FALSE(lock.try_lock());
  lock.unlock();
}

}  // namespace
}  // namespace lumetra::testing
