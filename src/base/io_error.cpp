/*
 * Builds the error value of a failed file operation, with one readable message beside the original
 * code.
 */
#include "base/io_error.h"

#include <fmt/format.h>

#include <cerrno>

namespace lumetra::base {

IoError io_error(std::string_view operation, const std::filesystem::path& path,
                 std::error_code code) {
  return IoError{fmt::format("{} {}: {}", operation, path.string(), code.message()), code};
}

// Call this directly after the failing call, before another one can overwrite errno.
IoError io_error_from_errno(std::string_view operation, const std::filesystem::path& path) {
  return io_error(operation, path, std::error_code(errno, std::generic_category()));
}

}  // namespace lumetra::base
