#include "shell/shell.h"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "base/logging.h"
#include "shell/embedded_assets.h"
#include "shell/fatal.h"
#include "shell/main_window.h"
#include "shell/restart.h"
#include "shell/setup.h"
#include "state/instance_lock.h"

namespace lumetra::shell {

namespace {

constexpr std::size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;

struct ContextJob {
  app::AssetTable assets;
  std::optional<app::AppContext> context;
};

// Builds the application context on a thread with an 8 MiB stack and waits
// for it.
app::AppContext build_context_on_own_thread() {
  ContextJob job{embedded_ui_assets(), std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, CONTEXT_THREAD_STACK);
  pthread_t thread;
  const int created = pthread_create(
      &thread, &attributes,
      +[](void* data) -> void* {
        pthread_setname_np(pthread_self(), "app-context");
        auto* job = static_cast<ContextJob*>(data);
        try {
          job->context = app::build_app_context(job->assets);
        } catch (...) {
          job->context.reset();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    fatal_exit(std::string("unable to create thread with 8MiB stack: ") + std::strerror(created));
  }
  pthread_join(thread, nullptr);
  if (!job.context) fatal_exit("the generated application context failed during creation");
  return std::move(*job.context);
}

}  // namespace

void run(int argc, char** argv, app::CommandTable table) {
  state::keep_handed_over_lock_from_children();
  // Kept before GTK consumes its own options: a restart runs the program
  // again with exactly these.
  std::vector<std::string> arguments(argv, argv + argc);
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) automation = true;
  }

  app::AppContext context = build_context_on_own_thread();
  g_set_prgname("lumetra");
  g_set_application_name(context.identity.product_name.c_str());

  // Lives as long as the process. The core starts while GTK and WebKit start
  // up; its state reaches the window through the main loop, so never before
  // the window is open.
  auto* window = new MainWindow(std::move(context), std::move(table), automation);
  start_setup_app(*window);

  if (!gtk_init_check(&argc, &argv)) fatal_exit("the window system cannot be reached");
  window->open();
  gtk_main();
  // Merges started by a stop may still be running; from here on their events are dropped.
  window->close_handle();

  if (window->restart_requested()) {
    const std::string error = restart_process(arguments);
    base::log_error("app_lib", "Lumetra restart failed", {{"error", error}});
    std::fprintf(stderr, "Lumetra restart failed: %s\n", error.c_str());
  }
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace lumetra::shell
