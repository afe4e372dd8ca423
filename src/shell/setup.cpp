#include "shell/setup.h"

#include <glib.h>

#include <cstdio>
#include <expected>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatcher_restart.h"
#include "app/startup.h"
#include "base/logging.h"
#include "platform/data_root.h"
#include "platform/executable_path.h"
#include "shell/fatal.h"
#include "shell/main_thread.h"
#include "shell/main_window.h"

namespace lumetra::shell {

namespace {

// The folder the program was started from; the media tools are looked up
// beside it.
std::expected<std::filesystem::path, std::string> resource_folder() {
  const auto program = platform::current_executable_path();
  if (!program) return std::unexpected(std::string("cannot locate the running program"));
  return program->parent_path();
}

base::LogLevel log_level_of(GLogLevelFlags level) {
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return base::LogLevel::Error;
  if (level & G_LOG_LEVEL_WARNING) return base::LogLevel::Warn;
  if (level & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) return base::LogLevel::Info;
  return base::LogLevel::Debug;
}

// GTK, GLib and WebKit report through GLib's log: their events go into the
// program's log file too (the log domain as the target), and on to standard
// error as before. Debug events stay off unless G_MESSAGES_DEBUG asks for them.
GLogWriterOutput write_glib_event(GLogLevelFlags level, const GLogField* fields, gsize count,
                                  gpointer) {
  std::string_view domain = "glib";
  std::string_view message;
  for (gsize i = 0; i < count; ++i) {
    const std::string_view key(fields[i].key);
    if (fields[i].length >= 0) continue;  // only NUL-terminated text fields
    const auto* value = static_cast<const char*>(fields[i].value);
    if (key == "GLIB_DOMAIN" && value != nullptr) domain = value;
    if (key == "MESSAGE" && value != nullptr) message = value;
  }
  const std::string domain_text(domain);
  if (!g_log_writer_default_would_drop(level, domain_text.c_str())) {
    base::log_event(log_level_of(level), domain, message);
  }
  return g_log_writer_default(level, fields, count, nullptr);
}

void setup_app(MainWindow& window) {
  const auto data_root = platform::data_root_dir();
  if (auto logging = base::init_logging(data_root / "logs"); !logging) {
    std::fprintf(stderr, "Lumetra logging failed: %s\n", logging.error().c_str());
  } else {
    g_log_set_writer_func(write_glib_event, nullptr, nullptr);
  }

  auto started = app::init_app_state(resource_folder());
  if (!started) {
    const std::string& error = started.error().message;
    base::log_error("app_lib", "Lumetra startup failed", {{"error", error}});
    fatal_exit(error);
  }
  // Lives as long as the process: every command task refers to it.
  const auto* state = new state::AppState(std::move(*started));
  app::add_restart_handover([state] {
    if (auto handed = state->instance_lock.hand_over_on_exec(); !handed) {
      base::log_error("app_lib", "Lumetra could not hand the instance lock over",
                      {{"error", handed.error()}});
    }
  });
  // The page loads live previews from the temporary root as configured at
  // this start; nothing else is opened to the local-file protocol.
  std::vector<std::string> scope{state->settings.storage.temp_root.string()};
  post_to_main_thread([&window, state, scope = std::move(scope)]() mutable {
    window.hand_over_state(state, std::move(scope));
  });
}

}  // namespace

void start_setup_app(MainWindow& window) {
  std::thread([&window] { setup_app(window); }).detach();
}

}  // namespace lumetra::shell
