#pragma once
// The settings and backup commands. get_runtime_settings is open to every
// active employee; the others are for active administrators. Every failure is
// one plain text.

#include <expected>
#include <string>

#include "commands/command.h"
#include "commands/settings_checks.h"
#include "state/settings_model.h"

namespace lumetra::commands {

namespace body {
std::expected<state::AppSettings, std::string> get_settings(const Caller& caller);
std::expected<RuntimeSettings, std::string> get_runtime_settings(const Caller& caller);
std::expected<StorageRootsCheck, std::string> validate_storage_roots(
    const Caller& caller, const state::AppSettings& settings);
std::expected<void, std::string> save_settings(const Caller& caller,
                                               const state::AppSettings& settings,
                                               VideoModeLister& lister);
std::expected<std::string, std::string> backup_database_file(const Caller& caller);
}  // namespace body

// The settings file as saved, for editing (not the running snapshot).
inline constexpr Command get_settings{"get_settings", CommandThread::Task, ADMINISTRATION,
                                      &body::get_settings};
// The running snapshot and whether the file differs from it. Only an
// administrator sees camera passwords; everybody else gets "***" in their place.
inline constexpr Command get_runtime_settings{"get_runtime_settings", CommandThread::Task,
                                              ACTIVE_EMPLOYEE, &body::get_runtime_settings};
// A draft's storage roots with their free space; creates missing roots.
inline constexpr Command validate_storage_roots{"validate_storage_roots", CommandThread::Task,
                                                ADMINISTRATION, &body::validate_storage_roots};
// Checks the draft in full (the camera modes as `lister` lists them) and
// writes the settings file (durably, by rename) with its audit record. The
// running snapshot stays as it is until a restart.
inline constexpr Command save_settings{"save_settings", CommandThread::Task, ADMINISTRATION,
                                       &body::save_settings};
// A checked copy of the database in the folder `backup`; the path of the copy.
inline constexpr Command backup_database_file{"backup_database_file", CommandThread::Task,
                                              ADMINISTRATION, &body::backup_database_file};

CommandTable settings_commands();

}  // namespace lumetra::commands
