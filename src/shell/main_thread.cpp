#include "shell/main_thread.h"

#include <glib.h>

namespace lumetra::shell {

void post_to_main_thread(std::function<void()> work) {
  GMainContext* main_context = g_main_context_default();
  // The main loop owns the default context while it runs, so this is the main
  // thread. Any other thread always queues, even when no loop runs at the
  // moment (start-up, or a restart stopping the children): running the work
  // there would touch the web view from a worker thread.
  if (g_main_context_is_owner(main_context)) {
    work();
    return;
  }
  auto* heap = new std::function<void()>(std::move(work));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, main_context);
  g_source_unref(source);
}

}  // namespace lumetra::shell
