#pragma once
// The settings file `config/settings.json` under the data root: read (older
// layouts converted in memory, never on disk), created with the defaults at
// first start, and saved after validation so that a reader or a power cut
// only ever meets the old or the new file, never a partial one.

#include <expected>
#include <filesystem>

#include "state/settings_error.h"
#include "state/settings_model.h"

namespace lumetra::state {

inline constexpr const char* SETTINGS_FOLDER = "config";
inline constexpr const char* SETTINGS_FILE_NAME = "settings.json";
inline constexpr const char* SETTINGS_TEMP_FILE_NAME = "settings.json.tmp";

// data_root/config/settings.json
std::filesystem::path settings_file_path(const std::filesystem::path& data_root);

// The settings the program runs with: the file when it exists, else the
// defaults, written to the file (the folder `config` must exist) without
// validation. An existing file that cannot be read is an error, never replaced.
std::expected<AppSettings, SettingsError> load_or_create_settings(
    const std::filesystem::path& data_root);

// The settings read from the file now, after converting an older layout.
std::expected<AppSettings, SettingsError> load_settings_file(
    const std::filesystem::path& data_root);

// Validates, then writes the indented form to settings.json.tmp (mode 0600),
// flushes it and renames it over settings.json. Saves in one process are
// serialised, since they share the temporary name.
std::expected<void, SettingsError> save_settings_file(const std::filesystem::path& data_root,
                                                      const AppSettings& settings);

// A copy that shares nothing with `settings`; every holder of the settings
// keeps its own, so nothing that is saved later reaches a running service.
inline AppSettings clone_settings(const AppSettings& settings) {
  return settings;
}

}  // namespace lumetra::state
