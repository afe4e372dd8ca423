#pragma once
// Folders that the program creates for itself. They hold the settings (with
// camera passwords), the database and the evidence videos, so new folders are
// private to the account that runs the program.

#include <expected>
#include <filesystem>

#include "base/io_error.h"

namespace lumetra::base {

inline constexpr unsigned PRIVATE_FOLDER_MODE = 0700;

// Creates `path` and every missing parent with mode 0700; folders that already
// exist are left as they are. An empty path succeeds without doing anything.
std::expected<void, IoError> create_private_directories(const std::filesystem::path& path);

}  // namespace lumetra::base
