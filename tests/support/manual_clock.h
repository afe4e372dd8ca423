#pragma once
// A clock whose time the test sets; safe to read from the threads the code
// under test starts.

#include <atomic>
#include <cstdint>

#include "base/clock.h"

namespace lumetra::testing {

class ManualClock final : public base::Clock {
 public:
  explicit ManualClock(std::int64_t now = 0) : now_(now) {}
  std::int64_t now_unix_seconds() const override { return now_.load(); }
  void set(std::int64_t now) { now_.store(now); }
  void advance(std::int64_t seconds) { now_.fetch_add(seconds); }

 private:
  std::atomic<std::int64_t> now_;
};

}  // namespace lumetra::testing
