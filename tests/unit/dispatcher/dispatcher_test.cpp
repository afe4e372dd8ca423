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

// The process-wide log is installed once per process; every test that reads it
// shares this folder.
const std::filesystem::path& log_folder() {
  static const testing::TempDir dir;
  static const std::filesystem::path folder = [] {
    const std::filesystem::path logs = dir.path() / "logs";
    if (!base::init_logging(logs)) return std::filesystem::path();
    return logs;
  }();
  return folder;
}

std::string log_text() {
  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator(log_folder())) {
    all += testing::read_file(entry.path());
  }
  return all;
}

std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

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
  ASSERT_FALSE(log_folder().empty());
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

  const std::string all = log_text();
  EXPECT_NE(all.find("ERROR dispatcher: command threw command=explode error=disk on fire"),
            std::string::npos)
      << all;
  EXPECT_EQ(all.find("command=fine"), std::string::npos) << all;
  EXPECT_EQ(all.find("482913"), std::string::npos) << all;
}

TEST_F(DispatcherTest, FailedCommandsAreLoggedOnceWithTheirCauseButNeverTheirArguments) {
  ASSERT_FALSE(log_folder().empty());
  const auto reply = [](CommandResult result) {
    return [result](const CommandContext&, const records::CommandArgs& args) -> CommandResult {
      // Every body reads its PIN the way a real one does, so a refusal can quote it.
      if (auto pin = records::extract_string_arg("any", "pin", args); !pin) {
        return std::unexpected(Json(pin.error()));
      }
      return result;
    };
  };
  struct Case {
    const char* name;
    Json args;
    CommandBody body;
    const char* logged;  // the whole line after the time stamp
    const char* secret;  // never in the log
  };
  const Case cases[] = {
      {"wrong_pin", Json{{"pin", "739164"}}, reply(std::unexpected(Json("Mã PIN không đúng."))),
       "WARN dispatcher: command failed command=wrong_pin error=Mã PIN không đúng.\n", "739164"},
      // The refusal of a PIN of the wrong type quotes the value: its reason stays out.
      {"typed_pin", Json{{"pin", 551208}}, reply(Json("unused")),
       "WARN dispatcher: command failed command=typed_pin error=invalid args `pin` for command "
       "`any`\n",
       "551208"},
      {"camera_down", Json{{"pin", "880417"}},
       reply(std::unexpected(Json{{"code", "FFMPEG_START_FAILED"},
                                  {"message", "cannot open rtsp://admin:hunter2@10.0.0.9/live"},
                                  {"recoverable", true}})),
       "WARN dispatcher: command failed command=camera_down code=FFMPEG_START_FAILED "
       "error=cannot open rtsp://admin:***@10.0.0.9/live\n",
       "hunter2"},
      {"throws_url", Json{{"pin", "660932"}},
       [](const CommandContext&, const records::CommandArgs&) -> CommandResult {
         throw std::runtime_error("rtsp://cam:topsecret@10.0.0.7/s unreachable");
       },
       "ERROR dispatcher: command threw command=throws_url error=rtsp://cam:***@10.0.0.7/s "
       "unreachable\n",
       "topsecret"},
  };
  CommandTable table;
  for (const Case& c : cases) table.push_back({c.name, CommandThread::Task, c.body});
  Dispatcher dispatcher(std::move(table), shell, pool);
  for (const Case& c : cases) {
    Answer answer;
    ASSERT_TRUE(dispatcher.dispatch_command(c.name, c.args, answer.reply()));
    EXPECT_FALSE(answer.get().first.has_value());
  }

  const std::string all = log_text();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(count_of(all, c.logged), 1u) << all;
    EXPECT_EQ(count_of(all, std::string("command=") + c.name + " "), 1u) << all;
    EXPECT_EQ(all.find(c.secret), std::string::npos) << all;
  }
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
