#include "shell/setup.h"

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/logging.h"
#include "platform/data_root.h"
#include "shell/fatal.h"
#include "shell/main_thread.h"
#include "shell/main_window.h"

namespace lumetra::shell {

namespace {

void setup_app(MainWindow& window) {
  const auto data_root = platform::data_root_dir();
  if (auto logging = app::init_logging(data_root / "logs"); !logging) {
    std::fprintf(stderr, "Lumetra logging failed: %s\n", logging.error().c_str());
  }
  // The application state arrives with the start-up sequence; until then the
  // shell serves the commands that need none.
  post_to_main_thread([&window] { window.hand_over_state(nullptr, {}); });
}

}  // namespace

void start_setup_app(MainWindow& window) {
  std::thread([&window] { setup_app(window); }).detach();
}

}  // namespace lumetra::shell
