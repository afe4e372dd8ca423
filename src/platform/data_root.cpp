/*
 * Picks the first usable base folder from the environment and appends the program's folder name,
 * without touching the disk to create it.
 */
#include "platform/data_root.h"

#include <cstdlib>
#include <system_error>

namespace lumetra::platform {

namespace fs = std::filesystem;

namespace {

const char* env(const char* name) {
  return std::getenv(name);
}

fs::path base_folder() {
  if (const char* program_data = env("PROGRAMDATA")) return fs::path(program_data);
  // Per the XDG base-directory rules a relative value is ignored.
  if (const char* xdg = env("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute()) {
    return fs::path(xdg);
  }
  if (const char* home = env("HOME"); home && fs::path(home).is_absolute()) {
    return fs::path(home) / ".local" / "share";
  }
  // The error_code overload reports a missing or unusable temporary folder here instead of
  // throwing, and "/tmp" then takes its place.
  std::error_code ignored;
  fs::path temp = fs::temp_directory_path(ignored);
  return ignored ? fs::path("/tmp") : temp;
}

}  // namespace

fs::path data_root_dir() {
  return base_folder() / DATA_ROOT_FOLDER_NAME;
}

}  // namespace lumetra::platform
