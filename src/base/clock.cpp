/*
 * Reads the wall clock in whole seconds and writes any Clock's time as decimal text.
 */
#include "base/clock.h"

#include <chrono>

namespace lumetra::base {

std::int64_t SystemClock::now_unix_seconds() const {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())
      .time_since_epoch()
      .count();
}

const Clock& system_clock() {
  // Built on first use, which the language makes thread-safe.
  static const SystemClock clock;
  return clock;
}

std::string timestamp_text(const Clock& clock) {
  return std::to_string(clock.now_unix_seconds());
}

}  // namespace lumetra::base
