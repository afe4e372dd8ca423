#pragma once
// Running work on the GTK main thread from any thread.

#include <functional>

namespace lumetra::shell {

// Runs `work` on the main thread: at once when called there while the main
// loop runs, else from the main loop, never on the calling thread.
void post_to_main_thread(std::function<void()> work);

}  // namespace lumetra::shell
