#pragma once
// Local calendar days as the database's own 'localtime' conversion gives them,
// turned into ranges of Unix seconds, so that sessions can be counted per
// local day with a range search on their start time instead of converting the
// start time of every session.

#include <cstdint>
#include <string>
#include <vector>

#include "infrastructure/db/connection.h"
#include "infrastructure/db/error.h"

namespace lumetra::application {

// Days are counted from 1970-01-01 (day 0).
struct LocalDaySpan {
  std::int64_t day = 0;
  std::int64_t from = 0;  // first Unix second of the span
  std::int64_t to = 0;    // one past the last
};

// "YYYY-MM-DD" of a day number, as SQLite's date() writes it.
std::string day_text(std::int64_t day);

// The spans of Unix seconds whose local date, as date(t, 'unixepoch', 'localtime') gives it,
// lies between `first_day` and `last_day` (inclusive), sorted by `from`, not overlapping. A day
// can have several spans (a clock set back across midnight) or none (a skipped day). The UTC
// offset is read from the database once an hour of the range and located to the second where
// it changes; two changes within one hour are not seen.
db::Result<std::vector<LocalDaySpan>> local_day_spans(db::Connection& connection,
                                                      std::int64_t first_day,
                                                      std::int64_t last_day);

}  // namespace lumetra::application
