// The real shell with a few commands of its own, for end-to-end tests that
// need a command with arguments, commands that block, a child process or an
// event from the core.
// Built for the tests only; never installed.

#include <glib.h>
#include <spawn.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "app/command_table.h"
#include "records/command_args.h"
#include "shell/main_thread.h"
#include "shell/shell.h"

namespace {

using lumetra::app::CommandContext;
using lumetra::app::CommandResult;
using lumetra::app::Json;
using lumetra::records::CommandArgs;

CommandResult echo(const CommandContext&, const CommandArgs& args) {
  auto text = lumetra::records::extract_string_arg("e2e_echo", "text", args);
  if (!text) return std::unexpected(Json(text.error()));
  auto times = lumetra::records::extract_u32_arg("e2e_echo", "times", args);
  if (!times) return std::unexpected(Json(times.error()));
  return Json{{"text", *text}, {"times", *times}};
}

// Gates: e2e_gate_wait blocks its task until e2e_gate_open opens the gate of
// that name, so tests can order completions without relying on timing.
std::mutex gate_mutex;
std::condition_variable gate_opened;
std::set<std::string> open_gates;

CommandResult gate_wait(const CommandContext&, const CommandArgs& args) {
  auto gate = lumetra::records::extract_string_arg("e2e_gate_wait", "gate", args);
  if (!gate) return std::unexpected(Json(gate.error()));
  std::unique_lock lock(gate_mutex);
  gate_opened.wait(lock, [&] { return open_gates.contains(*gate); });
  return Json(*gate);
}

CommandResult gate_open(const CommandContext&, const CommandArgs& args) {
  auto gate = lumetra::records::extract_string_arg("e2e_gate_open", "gate", args);
  if (!gate) return std::unexpected(Json(gate.error()));
  {
    std::lock_guard lock(gate_mutex);
    open_gates.insert(*gate);
  }
  gate_opened.notify_all();
  return Json(nullptr);
}

CommandResult fail_with_object(const CommandContext&, const CommandArgs&) {
  return std::unexpected(
      Json{{"code", "PIN_INVALID"}, {"message", "PIN invalid"}, {"recoverable", true}});
}

CommandResult emit_event(const CommandContext& context, const CommandArgs& args) {
  auto event = lumetra::records::extract_string_arg("e2e_emit", "event", args);
  if (!event) return std::unexpected(Json(event.error()));
  const nlohmann::json& object = std::get<nlohmann::json>(args);
  const nlohmann::json payload =
      object.contains("payload") ? object["payload"] : nlohmann::json(nullptr);
  if (auto sent = context.shell.emit(*event, payload.dump()); !sent) {
    return std::unexpected(Json(sent.error()));
  }
  return Json(nullptr);
}

// Reports a warning through GLib's log, as GTK and WebKit do.
CommandResult glib_warning(const CommandContext&, const CommandArgs& args) {
  auto text = lumetra::records::extract_string_arg("e2e_glib_warning", "text", args);
  if (!text) return std::unexpected(Json(text.error()));
  g_log_structured("Lumetra-e2e", G_LOG_LEVEL_WARNING, "MESSAGE", "%s", text->c_str());
  return Json(nullptr);
}

// Starts a long-running child, standing in for a camera recorder.
CommandResult spawn_child(const CommandContext&, const CommandArgs&) {
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "600";
  char* argv[] = {sleep_path, seconds, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, sleep_path, nullptr, nullptr, argv, environ) != 0) {
    return std::unexpected(Json("spawn failed"));
  }
  return Json(pid);
}

// Posts work to the main thread from another thread while no main loop runs,
// as a command that finishes during a restart does, then lets the main thread
// run its loop once. Prints where the work ran: "main", "caller" or "nowhere".
int probe_post_without_loop() {
  const std::thread::id main_thread = std::this_thread::get_id();
  std::mutex mutex;
  std::string ran_on = "nowhere";
  std::thread caller([&] {
    const std::thread::id caller_thread = std::this_thread::get_id();
    lumetra::shell::post_to_main_thread([&, caller_thread] {
      std::lock_guard lock(mutex);
      const auto here = std::this_thread::get_id();
      ran_on = here == main_thread ? "main" : here == caller_thread ? "caller" : "other";
    });
  });
  caller.join();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  std::lock_guard lock(mutex);
  std::printf("%s\n", ran_on.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--probe-post-without-loop") == 0) {
    return probe_post_without_loop();
  }
  auto table = lumetra::app::command_table();
  table.push_back({"e2e_echo", lumetra::app::CommandThread::Task, echo});
  table.push_back({"e2e_gate_wait", lumetra::app::CommandThread::Task, gate_wait});
  table.push_back({"e2e_gate_open", lumetra::app::CommandThread::Task, gate_open});
  table.push_back({"e2e_fail_object", lumetra::app::CommandThread::Task, fail_with_object});
  table.push_back({"e2e_emit", lumetra::app::CommandThread::Task, emit_event});
  table.push_back({"e2e_glib_warning", lumetra::app::CommandThread::Task, glib_warning});
  table.push_back({"e2e_spawn_child", lumetra::app::CommandThread::Task, spawn_child});
  lumetra::shell::run(argc, argv, std::move(table));
}
