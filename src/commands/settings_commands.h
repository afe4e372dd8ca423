#pragma once
// The settings and backup command bodies. get_runtime_settings is open to
// every active employee; the others are for active administrators. Every
// failure is one plain text.

#include <expected>
#include <string>

#include "commands/settings_checks.h"
#include "state/app_state.h"
#include "state/settings_model.h"

namespace lumetra::commands {

// The settings file as saved, for editing (not the running snapshot).
std::expected<state::AppSettings, std::string> get_settings(const state::AppState& state);

// The running snapshot and whether the file differs from it. Only an
// administrator sees camera passwords; everybody else gets "***" in their place.
std::expected<RuntimeSettings, std::string> get_runtime_settings(const state::AppState& state);

// A draft's storage roots with their free space; creates missing roots.
std::expected<StorageRootsCheck, std::string> validate_storage_roots(
    const state::AppState& state, const state::AppSettings& settings);

// Checks the draft in full and writes the settings file (durably, by rename)
// with its audit record. The running snapshot stays as it is until a restart.
std::expected<void, std::string> save_settings(const state::AppState& state,
                                               const state::AppSettings& settings,
                                               VideoModeLister& lister);

// A checked copy of the database in the folder `backup`; the path of the copy.
std::expected<std::string, std::string> backup_database_file(const state::AppState& state);

}  // namespace lumetra::commands
