#pragma once

#include <filesystem>
#include <optional>

namespace lumetra::platform {

// The path of the running program, or nothing when it cannot be read.
std::optional<std::filesystem::path> current_executable_path();

}  // namespace lumetra::platform
