#pragma once
// Steps that must run right before `restart_app` replaces this program with a
// new run of it, such as handing the single-instance lock over to the new run.

#include <functional>

namespace lumetra::app {

// Registers a step; steps run in registration order on the main thread, after
// the event loop has ended, immediately before the exec.
void add_restart_handover(std::function<void()> step);

// Runs the registered steps (the shell calls this once, just before the exec).
void run_restart_handovers();

}  // namespace lumetra::app
