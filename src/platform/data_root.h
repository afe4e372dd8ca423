#pragma once
// Where the program keeps its state: settings, database, logs, backups and,
// unless configured otherwise, the recordings and final videos.

#include <filesystem>

namespace lumetra::platform {

inline constexpr const char* DATA_ROOT_FOLDER_NAME = "Corvantis";

// The data root, read from the environment on every call; creates nothing.
// `PROGRAMDATA` when set (even empty, giving the relative "Corvantis"); else the
// XDG data home (`$XDG_DATA_HOME` when absolute, else `$HOME/.local/share`);
// else the temporary folder. A root under the temporary folder would lose every
// evidence video at the next reboot, so it is only the last resort.
std::filesystem::path data_root_dir();

}  // namespace lumetra::platform
