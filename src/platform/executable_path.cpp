/*
 * Resolves Linux's /proc/self/exe link without throwing for filesystem errors; a failure or an
 * empty target gives nullopt.
 */
#include "platform/executable_path.h"

#include <system_error>

namespace lumetra::platform {

std::optional<std::filesystem::path> current_executable_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path;
}

}  // namespace lumetra::platform
