#pragma once
// The dashboard's statistics: sessions per local calendar day over the chosen
// number of days (today last), today's and the range's sums, the sessions
// active now, the bytes of final videos held locally, the sessions per
// workstation and the five busiest employees over a rolling window of the same
// number of days, and the six latest sessions. Read-only; nothing is cached.

#include <cstdint>

#include "base/clock.h"
#include "infrastructure/db/error.h"
#include "infrastructure/db/pool.h"
#include "records/results.h"

namespace lumetra::application {

inline constexpr std::int64_t DASHBOARD_MAX_DAYS = 90;

// Below 1 becomes 1, above DASHBOARD_MAX_DAYS becomes DASHBOARD_MAX_DAYS.
std::int64_t clamp_dashboard_days(std::int64_t range_days);

// "Now" is the clock's; local days are those of the database's 'localtime' conversion (it
// honours TZ). The workstation and employee lists count sessions that started at most
// rangeDays × 86400 seconds before now, with no upper bound. Fails with the first database
// error met.
db::Result<records::Dashboard> build_dashboard(const db::Pool& pool, std::int64_t range_days,
                                               const base::Clock& clock = base::system_clock());

}  // namespace lumetra::application
