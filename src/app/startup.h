#pragma once
// Building the application state, once per process, before the first command.
// The first step that fails ends the start-up with that step's own error text;
// what earlier steps did (folders, database file, migrations, settings file
// written with its defaults, recovery updates) stays done.

#include <expected>
#include <filesystem>
#include <string>

#include "state/app_state.h"

namespace lumetra::app {

struct StartupError {
  std::string message;
  // Another program already runs on this data root; nothing was touched.
  bool already_running = false;
};

using StartupResult = std::expected<state::AppState, StartupError>;

// The shell passes its resource folder, or the reason it cannot name one (then
// nothing is created). Takes the single-instance lock on the data root before
// anything else touches it, resolves ffmpeg and ffprobe (a missing tool is no
// failure), then runs build_app_state; the lock travels in the state. Last, it
// starts one background merge run for the jobs recovery left pending.
StartupResult init_app_state(const std::expected<std::filesystem::path, std::string>& resource_dir);

// In order: the folders data, config, logs, temp and videos under the data
// root; app.db opened and migrated; the settings read or created; the recording
// service with the usable video encoders; the processing service; the start-up
// recovery. It starts no merge run, so that tests can build a state and seed
// its database without a run racing them; init_app_state starts it.
StartupResult build_app_state(std::filesystem::path ffmpeg_path, std::filesystem::path ffprobe_path,
                              const std::filesystem::path& data_root);

}  // namespace lumetra::app
