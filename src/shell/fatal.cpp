#include "shell/fatal.h"

#include <unistd.h>

#include <cstdio>

namespace lumetra::shell {

void fatal_exit(std::string_view message) {
  std::fprintf(stderr, "Lumetra: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(nullptr);
  // Worker threads may still run; skip the static destructors they could race.
  _exit(FATAL_EXIT_STATUS);
}

}  // namespace lumetra::shell
