#pragma once
// The desktop shell: one GTK window hosting the web view that shows the
// embedded UI, the command bridge between the page and the core, and the
// restart of the program.

#include "app/dispatcher.h"

namespace lumetra::shell {

// The process entry's one call. Builds the application context, opens the
// window, runs the start-up and then the event loop; returns only through
// exit(): 0 when the window is closed, 101 on a fatal start-up error. A restart
// request replaces the process with a new run of the same program and
// arguments. `--automation` lets WebKitWebDriver drive the window.
[[noreturn]] void run(int argc, char** argv, app::CommandTable table);

}  // namespace lumetra::shell
