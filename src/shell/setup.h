#pragma once
// The set-up hook: fixes the data root, starts the log and builds the
// application state, then hands it to the window.

namespace lumetra::shell {

class MainWindow;

// Runs the start-up on a thread of its own while the window shows the splash;
// the page's commands wait until the state is handed over, so every command
// finds it. A failed start-up is logged as "Lumetra startup failed" and ends
// the process with status 101.
void start_setup_app(MainWindow& window);

}  // namespace lumetra::shell
