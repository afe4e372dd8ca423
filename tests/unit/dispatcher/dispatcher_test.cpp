#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/command_table.h"
#include "app/dispatcher_pool.h"
#include "base/logging.h"
#include "support/temp_dir.h"

namespace lumetra::app {
namespace {

class FakeShell final : public ShellServices {
 public:
  std::expected<void, std::string> emit(std::string_view, std::string_view) override { return {}; }
  void request_restart() override { ++restarts; }
  int restarts = 0;
};

// Collects one reply and the thread it arrived on.
struct Answer {
  std::promise<std::pair<CommandResult, std::thread::id>> promise;
  Dispatcher::ReplyFn reply() {
    return [this](CommandResult result) {
      promise.set_value({std::move(result), std::this_thread::get_id()});
    };
  }
  std::pair<CommandResult, std::thread::id> get() { return promise.get_future().get(); }
};

class DispatcherTest : public ::testing::Test {
 protected:
  FakeShell shell;
  TaskPool pool{2};
};

TEST_F(DispatcherTest, NamesMatchExactlyAndUnknownNamesRunNothing) {
  int runs = 0;
  Dispatcher dispatcher({{"start_recording", CommandThread::Main,
                          [&](const CommandContext&, const records::CommandArgs&) -> CommandResult {
                            ++runs;
                            return Json(nullptr);
                          }}},
                        shell, pool);
  for (const char* name : {"Start_recording", "start_recording ", " start_recording",
                           "start_recordin", "start_recording\n", ""}) {
    SCOPED_TRACE(name);
    bool replied = false;
    EXPECT_FALSE(
        dispatcher.dispatch_command(name, Json::object(), [&](CommandResult) { replied = true; }));
    EXPECT_FALSE(replied);
  }
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(command_not_found("Start_recording"), "Command Start_recording not found");
}

TEST_F(DispatcherTest, MainThreadCommandsAnswerOnTheCallingThread) {
  Dispatcher dispatcher(command_table(), shell, pool);
  Answer answer;
  ASSERT_TRUE(dispatcher.dispatch_command("restart_app", Json{{"extra", 1}}, answer.reply()));
  auto [result, thread] = answer.get();
  EXPECT_EQ(thread, std::this_thread::get_id());
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->is_null());
  EXPECT_EQ(shell.restarts, 1);
}

TEST_F(DispatcherTest, TaskCommandsRunOnWorkersWithTheirArgumentsAndErrors) {
  Dispatcher dispatcher(
      {{"echo", CommandThread::Task,
        [](const CommandContext&, const records::CommandArgs& args) -> CommandResult {
          auto text = records::extract_string_arg("echo", "text", args);
          if (!text) return std::unexpected(Json(text.error()));
          if (*text == "object") {
            return std::unexpected(Json{{"code", "X"}, {"message", "m"}, {"recoverable", true}});
          }
          if (*text == "throw") throw std::runtime_error("boom");
          return Json(*text);
        }}},
      shell, pool);

  struct Case {
    Json args;
    CommandResult expected;
  };
  const Case cases[] = {
      {Json{{"text", "hello"}, {"other", 1}}, Json("hello")},
      {Json::object(),
       std::unexpected(Json("invalid args `text` for command `echo`: command echo missing "
                            "required key text"))},
      {Json{{"text", nullptr}},
       std::unexpected(
           Json("invalid args `text` for command `echo`: invalid type: null, expected a string"))},
      {Json{{"text", "object"}},
       std::unexpected(Json{{"code", "X"}, {"message", "m"}, {"recoverable", true}})},
      {Json{{"text", "throw"}}, std::unexpected(Json("command echo failed: boom"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    Answer answer;
    ASSERT_TRUE(dispatcher.dispatch_command("echo", c.args, answer.reply()));
    auto [result, thread] = answer.get();
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(result, c.expected);
  }
}

TEST_F(DispatcherTest, ThrowingCommandsAreLoggedWithTheirCauseButNeverTheirArguments) {
  testing::TempDir temp;
  ASSERT_TRUE(base::init_logging(temp.path() / "logs"));
  Dispatcher dispatcher({{"explode", CommandThread::Task,
                          [](const CommandContext&, const records::CommandArgs&) -> CommandResult {
                            throw std::runtime_error("disk on fire");
                          }},
                         {"fine", CommandThread::Task,
                          [](const CommandContext&, const records::CommandArgs&) -> CommandResult {
                            return Json("ok");
                          }}},
                        shell, pool);
  for (const char* name : {"explode", "fine"}) {
    Answer answer;
    ASSERT_TRUE(dispatcher.dispatch_command(name, Json{{"pin", "482913"}}, answer.reply()));
    answer.get();
  }

  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator(temp.path() / "logs")) {
    all += testing::read_file(entry.path());
  }
  EXPECT_NE(all.find("ERROR dispatcher: command threw command=explode error=disk on fire"),
            std::string::npos)
      << all;
  EXPECT_EQ(all.find("command=fine"), std::string::npos) << all;
  EXPECT_EQ(all.find("482913"), std::string::npos) << all;
}

TEST_F(DispatcherTest, RepliesArriveInCompletionOrder) {
  std::latch second_done(1);
  std::mutex mutex;
  std::vector<std::string> order;
  Dispatcher dispatcher({{"slow", CommandThread::Task,
                          [&](const CommandContext&, const records::CommandArgs&) -> CommandResult {
                            second_done.wait();  // finishes only after the later call has answered
                            return Json("slow");
                          }},
                         {"fast", CommandThread::Task,
                          [](const CommandContext&, const records::CommandArgs&) -> CommandResult {
                            return Json("fast");
                          }}},
                        shell, pool);
  Answer slow;
  auto record = [&](Answer* answer) {
    return [&, answer](CommandResult result) {
      {
        std::lock_guard lock(mutex);
        order.push_back(result->get<std::string>());
      }
      if (answer) answer->promise.set_value({std::move(result), std::this_thread::get_id()});
    };
  };
  ASSERT_TRUE(dispatcher.dispatch_command("slow", Json::object(), record(&slow)));
  ASSERT_TRUE(dispatcher.dispatch_command("fast", Json::object(), [&](CommandResult result) {
    record(nullptr)(std::move(result));
    second_done.count_down();
  }));
  slow.get();
  EXPECT_EQ(order, (std::vector<std::string>{"fast", "slow"}));
}

TEST(TaskPoolTest, BlockedTasksDoNotStarveLaterOnes) {
  TaskPool pool(2);
  constexpr int BLOCKED = 12;
  std::latch release(1);
  std::latch all_blocked(BLOCKED);
  for (int i = 0; i < BLOCKED; ++i) {
    pool.submit([&] {
      all_blocked.count_down();
      release.wait();
    });
  }
  all_blocked.wait();  // every blocked task started although only two are core threads
  std::promise<void> ran;
  pool.submit([&] { ran.set_value(); });
  ran.get_future().wait();
  EXPECT_GE(pool.thread_count(), static_cast<std::size_t>(BLOCKED + 1));
  release.count_down();
}

TEST(TaskPoolTest, ExtraThreadsEndWhenIdleAndCoreThreadsStay) {
  TaskPool pool(1, std::chrono::milliseconds(20));
  std::latch release(1);
  std::latch started(4);
  for (int i = 0; i < 4; ++i) {
    pool.submit([&] {
      started.count_down();
      release.wait();
    });
  }
  started.wait();
  release.count_down();
  while (pool.thread_count() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(pool.thread_count(), 1u);
  std::promise<void> ran;
  pool.submit([&] { ran.set_value(); });
  ran.get_future().wait();
}

TEST(CommandTableTest, RestartRunsOnTheMainThreadAndNamesAreUnique) {
  const CommandTable table = command_table();
  std::set<std::string> names;
  for (const auto& spec : table) {
    EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
    EXPECT_TRUE(spec.body) << spec.name;
    EXPECT_EQ(spec.thread == CommandThread::Main, spec.name == "restart_app") << spec.name;
  }
  EXPECT_TRUE(names.contains("restart_app"));
}

}  // namespace
}  // namespace lumetra::app
