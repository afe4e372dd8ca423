/*
 * Computes the dashboard figures from the packing_sessions table. One clock reading fixes two
 * periods: a run of local calendar days ending today, used for the daily figures and range totals,
 * and a rolling window of as many 24-hour periods ending now, used for the workstation and
 * employee figures. A single scan fills the tallies for both, which are then ordered and copied
 * into the records. The sum of video sizes runs on its own thread while the other queries take
 * turns on one leased connection.
 */
#include "application/dashboard.h"

#include <algorithm>
#include <array>
#include <future>
#include <map>
#include <string_view>

#include "application/dashboard_days.h"
#include "base/expected.h"
#include "records/db_rows.h"

namespace lumetra::application {
namespace {

// Used only for the rolling window; local days take their bounds from LocalDaySpan, since a clock
// change can make one 23 or 25 hours long.
constexpr std::int64_t SECONDS_PER_DAY = 86400;
constexpr std::size_t TOP_EMPLOYEES = 5;
constexpr std::array<std::string_view, 4> FAILED_STATUSES{"Interrupted", "ProcessingFailed",
                                                          "StartFailed", "CameraError"};

bool is_failed(std::string_view status) {
  return std::ranges::find(FAILED_STATUSES, status) != FAILED_STATUSES.end();
}

// Completed and failed never overlap, and a session in another state, such as Recording, adds to
// the total alone. The two can therefore sum to less than the total.
struct Tally {
  std::int64_t total = 0;
  std::int64_t completed = 0;
  std::int64_t failed = 0;
  std::optional<std::string> last_at;  // greatest start time, compared as stored text

  void add(std::string_view status) {
    ++total;
    if (status == "Completed") ++completed;
    if (is_failed(status)) ++failed;
  }
};

struct Clock {
  std::int64_t today = 0;  // local day number of 'now'
  std::int64_t now = 0;    // Unix seconds
};

db::Result<Clock> read_clock(db::Connection& connection) {
  // Both values come from one statement, within which SQLite keeps 'now' fixed, so the day and the
  // second belong to the same instant even around midnight.
  return connection.query_one(
      "SELECT CAST(julianday(date('now', 'localtime')) - 2440587.5 AS INTEGER), "
      "CAST(strftime('%s', 'now') AS INTEGER)",
      {}, [](const db::Row& row) -> db::Result<Clock> {
        LUMETRA_TRY(std::int64_t today, row.int64(0));
        LUMETRA_TRY(std::int64_t now, row.int64(1));
        return Clock{today, now};
      });
}

// The sessions that started in the local-day range or in the rolling window, in one range
// search on the start-time index; per local day, per workstation and per employee.
struct WindowCounts {
  // Indexed by local day number minus the first day of the range.
  std::vector<Tally> days;
  std::map<std::string, Tally, std::less<>> workstations;
  std::map<std::string, Tally, std::less<>> employees;
};

db::Result<WindowCounts> count_window(db::Connection& connection,
                                      const std::vector<LocalDaySpan>& spans,
                                      std::int64_t first_day, std::int64_t day_count,
                                      std::int64_t window_start) {
  WindowCounts counts;
  // Every day gets a tally up front, so a day without sessions shows zeros instead of being
  // absent.
  counts.days.resize(static_cast<std::size_t>(day_count));
  // The scan starts at the earlier of the two periods. For a range of one day at 10:00, today
  // began 10 hours ago but the window 24 hours ago, so the window decides.
  const std::int64_t scan_from =
      spans.empty() ? window_start : std::min(spans.front().from, window_start);
  LUMETRA_TRY_VOID(connection.query_each(
      "SELECT CAST(started_at AS INTEGER) AS t, status, workstation_code, employee_code, "
      "started_at FROM packing_sessions WHERE CAST(started_at AS INTEGER) >= ?",
      {scan_from}, [&](const db::Row& row) -> db::Result<void> {
        LUMETRA_TRY(std::int64_t t, row.int64(0));
        LUMETRA_TRY(std::string status, row.text(1));
        // Finds the first span that starts after t, so only the one before it can contain t; this
        // needs the spans in ascending order. With spans 0 to 100 and 100 to 200, t = 100 lands in
        // the second, because the end is exclusive.
        auto span = std::ranges::upper_bound(spans, t, {}, &LocalDaySpan::from);
        if (span != spans.begin() && t < std::prev(span)->to) {
          counts.days[static_cast<std::size_t>(std::prev(span)->day - first_day)].add(status);
        }
        // A row from before the window counts for its day only; a row inside both periods is
        // counted in both.
        if (t < window_start) return {};
        LUMETRA_TRY(std::string workstation, row.text(2));
        LUMETRA_TRY(std::string employee, row.text(3));
        LUMETRA_TRY(std::string started_at, row.text(4));
        Tally& by_workstation = counts.workstations[workstation];
        by_workstation.add(status);
        // The query sets no row order, so the latest start has to be found by comparison.
        if (!by_workstation.last_at || *by_workstation.last_at < started_at) {
          by_workstation.last_at = std::move(started_at);
        }
        counts.employees[employee].add(status);
        return {};
      }));
  return counts;
}

// Busiest first; equal totals keep the order of their codes.
template <class Row, class Make>
std::vector<Row> busiest(const std::map<std::string, Tally, std::less<>>& tallies, Make make) {
  // Holds pointers into `tallies`, which must stay unchanged until the rows are made. The map
  // yields its codes in order, and the stable sort preserves that among equals: totals A 3, B 7, C
  // 3 come out as B, A, C.
  std::vector<std::pair<const std::string*, const Tally*>> order;
  for (const auto& [code, tally] : tallies) order.emplace_back(&code, &tally);
  std::ranges::stable_sort(order, std::greater<>{},
                           [](const auto& entry) { return entry.second->total; });
  std::vector<Row> rows;
  for (const auto& [code, tally] : order) rows.push_back(make(*code, *tally));
  return rows;
}

db::Result<std::vector<records::DashboardEmployee>> top_employees(
    db::Connection& connection, const std::map<std::string, Tally, std::less<>>& employees) {
  // The code also fills the name at first, so an employee with no row in the employees table is
  // shown by code.
  auto rows = busiest<records::DashboardEmployee>(employees, [](const auto& code, const auto& t) {
    return records::DashboardEmployee{code, code, t.total, t.completed};
  });
  // Cut before the loop, so at most five name queries run.
  if (rows.size() > TOP_EMPLOYEES) rows.resize(TOP_EMPLOYEES);
  for (auto& row : rows) {
    LUMETRA_TRY(auto name, connection.query_optional(
                               "SELECT full_name FROM employees WHERE employee_code = ?",
                               {row.employee_code}, [](const db::Row& r) { return r.text(0); }));
    if (name) row.full_name = std::move(*name);
  }
  return rows;
}

}  // namespace

// Zero and negative ranges become 1, which guarantees build_dashboard at least one day.
std::int64_t clamp_dashboard_days(std::int64_t range_days) {
  return std::clamp<std::int64_t>(range_days, 1, DASHBOARD_MAX_DAYS);
}

db::Result<records::Dashboard> build_dashboard(const db::Pool& pool, std::int64_t range_days) {
  records::Dashboard dashboard;
  dashboard.range_days = clamp_dashboard_days(range_days);

  // The sum over every locally stored video reads its whole index; it runs beside the rest.
  auto video_bytes = std::async(std::launch::async, [pool] {
    return pool.query_int64(
        "SELECT coalesce(sum(file_size_bytes), 0) FROM packing_sessions "
        "WHERE storage_status = 'Local'");
  });

  // LUMETRA_TRY returns from this lambda only, so after a failure the background sum is still
  // collected below.
  auto rest = [&]() -> db::Result<void> {
    LUMETRA_TRY(db::Lease lease, pool.acquire());
    db::Connection& connection = *lease;
    LUMETRA_TRY(Clock clock, read_clock(connection));
    // Today is part of the range: with 7 days and today as day 100, the first day is 94.
    const std::int64_t first_day = clock.today - (dashboard.range_days - 1);
    LUMETRA_TRY(auto spans, local_day_spans(connection, first_day, clock.today));
    LUMETRA_TRY(WindowCounts counts,
                count_window(connection, spans, first_day, dashboard.range_days,
                             clock.now - dashboard.range_days * SECONDS_PER_DAY));

    for (std::int64_t i = 0; i < dashboard.range_days; ++i) {
      const Tally& tally = counts.days[static_cast<std::size_t>(i)];
      dashboard.daily.push_back(
          {day_text(first_day + i), tally.total, tally.completed, tally.failed});
      // The range totals add up the calendar days, so they match the daily rows but can differ
      // from the sum over workstations.
      dashboard.range_total += tally.total;
      dashboard.range_completed += tally.completed;
      dashboard.range_failed += tally.failed;
    }
    // The last day is today, and the clamp on the range ensures that it exists.
    const records::DashboardDay& today = dashboard.daily.back();
    dashboard.today_total = today.total;
    dashboard.today_completed = today.completed;
    dashboard.today_failed = today.failed;

    // Not bound to the range: a session still active from long ago is counted too.
    LUMETRA_TRY(dashboard.active_now,
                connection.query_int64("SELECT count(*) FROM packing_sessions WHERE status IN "
                                       "('Starting', 'Recording', 'Stopping')"));
    dashboard.by_workstation = busiest<records::DashboardWorkstation>(
        counts.workstations, [](const auto& code, const Tally& t) {
          return records::DashboardWorkstation{code, t.total, t.completed, t.failed, t.last_at};
        });
    LUMETRA_TRY(dashboard.top_employees, top_employees(connection, counts.employees));
    // The six latest sessions, whatever range was chosen.
    LUMETRA_TRY(
        dashboard.recent,
        connection.query_all("SELECT id, tracking_code, workstation_code, employee_code, status, "
                             "started_at, file_size_bytes FROM packing_sessions "
                             "ORDER BY CAST(started_at AS INTEGER) DESC LIMIT 6",
                             {}, records::decode_recent_session_row));
    return {};
  };
  auto done = rest();
  // Waits for the background sum before either result is judged; if both failed, the error of the
  // main queries is the one returned.
  auto bytes = video_bytes.get();
  if (!done) return std::unexpected(std::move(done).error());
  LUMETRA_TRY(dashboard.video_bytes, std::move(bytes));
  return dashboard;
}

}  // namespace lumetra::application
