#pragma once
// Reading a whole (small) file, with the platform's error text on failure.

#include <expected>
#include <filesystem>
#include <string>

#include "base/io_error.h"

namespace lumetra::platform {

std::expected<std::string, base::IoError> read_whole_file(const std::filesystem::path& path);

}  // namespace lumetra::platform
