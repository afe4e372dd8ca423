#include "shell/setup.h"

#include <cstdio>
#include <expected>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatcher_restart.h"
#include "app/logging.h"
#include "platform/data_root.h"
#include "platform/executable_path.h"
#include "shell/fatal.h"
#include "shell/main_thread.h"
#include "shell/main_window.h"
#include "state/startup.h"

namespace lumetra::shell {

namespace {

// The folder the program was started from; the media tools are looked up
// beside it.
std::expected<std::filesystem::path, std::string> resource_folder() {
  const auto program = platform::current_executable_path();
  if (!program) return std::unexpected(std::string("cannot locate the running program"));
  return program->parent_path();
}

void setup_app(MainWindow& window) {
  const auto data_root = platform::data_root_dir();
  if (auto logging = app::init_logging(data_root / "logs"); !logging) {
    std::fprintf(stderr, "Lumetra logging failed: %s\n", logging.error().c_str());
  }

  auto started = state::init_app_state(resource_folder());
  if (!started) {
    const std::string& error = started.error().message;
    app::log_error("app_lib", "Lumetra startup failed", {{"error", error}});
    fatal_exit(error);
  }
  // Lives as long as the process: every command task refers to it.
  const auto* state = new state::AppState(std::move(*started));
  app::add_restart_handover([state] {
    if (auto handed = state->instance_lock.hand_over_on_exec(); !handed) {
      app::log_error("app_lib", "Lumetra could not hand the instance lock over",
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
