// Headless test driver: runs the core's start-up on a fresh data root and then
// the program's commands read from standard input, one JSON object per line:
//
//   {"id": 1, "cmd": "get_bootstrap_status", "args": {}}
//
// Each reply is one line on standard output, in completion order:
//
//   {"id": 1, "ok": true, "value": {...}}   or   {"id": 1, "ok": false, "error": ...}
//
// and each event the core emits is a line {"event": name, "payload": ...}.
// `restart_app` prints {"restart": true} and ends the driver. At the end of
// the input the driver waits for the calls still running, then exits 0. A
// failed start-up exits 101 like the program. For tests only; never installed.

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "app/command_table.h"
#include "app/dispatcher_pool.h"
#include "app/startup.h"
#include "base/logging.h"
#include "platform/data_root.h"
#include "platform/executable_path.h"

namespace {

using lumetra::app::Json;

class Output {
 public:
  void line(const Json& value) {
    std::lock_guard lock(mutex_);
    std::fputs(value.dump(-1, ' ', false, Json::error_handler_t::replace).c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

class DriverShell final : public lumetra::app::ShellServices {
 public:
  explicit DriverShell(Output& out) : out_(out) {}
  std::expected<void, std::string> emit(std::string_view event,
                                        std::string_view payload_json) override {
    const Json payload = Json::parse(payload_json, nullptr, false);
    if (payload.is_discarded()) return std::unexpected(std::string("event payload is not JSON"));
    out_.line({{"event", event}, {"payload", payload}});
    return {};
  }
  void request_restart() override { restart_ = true; }
  bool restart_requested() const { return restart_; }

 private:
  Output& out_;
  bool restart_ = false;
};

}  // namespace

int main() {
  const auto data_root = lumetra::platform::data_root_dir();
  if (auto logging = lumetra::base::init_logging(data_root / "logs"); !logging) {
    std::fprintf(stderr, "Lumetra logging failed: %s\n", logging.error().c_str());
  }

  const auto program = lumetra::platform::current_executable_path();
  std::expected<std::filesystem::path, std::string> resource_dir =
      program ? std::expected<std::filesystem::path, std::string>(program->parent_path())
              : std::unexpected(std::string("cannot locate the running program"));
  auto started = lumetra::app::init_app_state(resource_dir);
  if (!started) {
    const std::string& error = started.error().message;
    lumetra::base::log_error("app_lib", "Lumetra startup failed", {{"error", error}});
    std::fprintf(stderr, "Lumetra: %s\n", error.c_str());
    std::fflush(nullptr);
    _exit(101);
  }
  const auto* state = new lumetra::state::AppState(std::move(*started));

  Output out;
  DriverShell shell(out);
  lumetra::app::Dispatcher dispatcher(lumetra::app::command_table(), shell,
                                      lumetra::app::command_pool());
  dispatcher.set_state(state);

  std::mutex mutex;
  std::condition_variable settled;
  int running = 0;

  std::string text;
  while (!shell.restart_requested() && std::getline(std::cin, text)) {
    if (text.empty()) continue;
    const nlohmann::json call = nlohmann::json::parse(text, nullptr, false);
    const Json id = call.is_object() && call.contains("id") ? Json(call["id"]) : Json(nullptr);
    if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
      out.line({{"id", id}, {"ok", false}, {"error", "a call needs a cmd text"}});
      continue;
    }
    const std::string name = call["cmd"].get<std::string>();
    nlohmann::json args = call.contains("args") ? call["args"] : nlohmann::json::object();
    {
      std::lock_guard lock(mutex);
      ++running;
    }
    const bool found = dispatcher.dispatch_command(
        name, lumetra::records::CommandArgs(std::move(args)),
        [&, id](lumetra::app::CommandResult result) {
          if (result) {
            out.line({{"id", id}, {"ok", true}, {"value", *result}});
          } else {
            out.line({{"id", id}, {"ok", false}, {"error", result.error()}});
          }
          std::lock_guard lock(mutex);
          --running;
          settled.notify_all();
        });
    if (!found) {
      out.line({{"id", id}, {"ok", false}, {"error", lumetra::app::command_not_found(name)}});
      std::lock_guard lock(mutex);
      --running;
    }
  }
  {
    std::unique_lock lock(mutex);
    settled.wait(lock, [&] { return running == 0; });
  }
  if (shell.restart_requested()) out.line({{"restart", true}});
  std::fflush(nullptr);
  _exit(0);
}
