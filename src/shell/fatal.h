#pragma once
// Fatal start-up errors end the process with status 101 after one line on
// standard error.

#include <string_view>

namespace lumetra::shell {

inline constexpr int FATAL_EXIT_STATUS = 101;

[[noreturn]] void fatal_exit(std::string_view message);

}  // namespace lumetra::shell
