#include "base/directories.h"

#include <sys/stat.h>

#include <cerrno>

namespace lumetra::base {

namespace fs = std::filesystem;

std::expected<void, IoError> create_private_directories(const fs::path& path) {
  if (path.empty()) return {};
  // Walk down from the outermost component so each missing level gets our mode.
  fs::path current;
  for (const auto& part : path) {
    if (part.empty()) continue;  // trailing separator
    current /= part;
    if (::mkdir(current.c_str(), PRIVATE_FOLDER_MODE) == 0) continue;
    const int error = errno;
    if (error == EEXIST) {
      struct stat info {};
      if (::stat(current.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
      return std::unexpected(
          io_error("create folder", current, std::error_code(ENOTDIR, std::generic_category())));
    }
    // A parent that exists but may not be listed (or "/" itself) reports other
    // errors; only fail when the level really is missing.
    struct stat info {};
    if (::stat(current.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    return std::unexpected(
        io_error("create folder", current, std::error_code(error, std::generic_category())));
  }
  return {};
}

}  // namespace lumetra::base
