#pragma once
// Waiting in tests: on the condition a test means, never for a fixed time.
// The limit only ends a test that would otherwise hang, so it is sized for a
// machine whose every core is busy with something else.

#include <chrono>
#include <thread>

namespace lumetra::testing {

inline constexpr std::chrono::seconds LOADED_MACHINE_LIMIT{120};

// Polls `done` until it holds; false when it still does not after `limit`.
template <class Condition>
bool wait_until(Condition&& done, std::chrono::nanoseconds limit = LOADED_MACHINE_LIMIT,
                std::chrono::milliseconds poll = std::chrono::milliseconds(50)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(poll);
  }
  return true;
}

}  // namespace lumetra::testing
