#pragma once
// The wall clock where time decides behaviour (cut-offs, time-outs written to
// the database, the dashboard's "today"), behind an interface so that a test
// can set the time instead of waiting for it.

#include <cstdint>
#include <string>

namespace lumetra::base {

class Clock {
 public:
  virtual ~Clock() = default;
  // Whole Unix seconds (UTC).
  virtual std::int64_t now_unix_seconds() const = 0;
};

// The operating system's clock.
class SystemClock final : public Clock {
 public:
  std::int64_t now_unix_seconds() const override;
};

// One shared instance for callers that are not handed a clock.
const Clock& system_clock();

// The clock's time as decimal text, the form of every stored time column and
// time field on the wire.
std::string timestamp_text(const Clock& clock);

}  // namespace lumetra::base
