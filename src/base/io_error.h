#pragma once
// The error of a failed file-system operation: the platform's text with the
// operation and path that failed, and the error code for callers that branch on it.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace lumetra::base {

struct IoError {
  std::string message;
  std::error_code code;
};

// "<operation> <path>: <system text>", e.g. "create folder /x/config: Not a directory".
IoError io_error(std::string_view operation, const std::filesystem::path& path,
                 std::error_code code);
IoError io_error_from_errno(std::string_view operation, const std::filesystem::path& path);

}  // namespace lumetra::base
