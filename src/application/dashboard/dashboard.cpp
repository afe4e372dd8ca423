/*
 * Gathers the dashboard's figures from packing_sessions, with the sum of video bytes running on
 * its own thread beside the rest. The other work reads the clock, turns the day range into spans
 * of Unix seconds and scans the sessions in four stretches of time, each filling its own
 * WindowCounts so that no tally is shared between threads. The merged counts become the daily
 * rows, the range sums, the workstation list and the top employees. Active and recent sessions
 * come from separate queries on the same leased connection.
 */
#include "application/dashboard/dashboard.h"

#include <algorithm>
#include <array>
#include <future>
#include <map>
#include <string_view>

#include "application/dashboard/days.h"
#include "base/expected.h"
#include "records/db_rows.h"

namespace lumetra::application {
namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86400;
constexpr std::size_t TOP_EMPLOYEES = 5;
constexpr std::int64_t SCAN_PARTS = 4;
// A status that is neither here nor Completed, such as Recording, counts only towards the total,
// so completed plus failed can be less than total.
constexpr std::array<std::string_view, 4> FAILED_STATUSES{"Interrupted", "ProcessingFailed",
                                                          "StartFailed", "CameraError"};

bool is_failed(std::string_view status) {
  return std::ranges::find(FAILED_STATUSES, status) != FAILED_STATUSES.end();
}

// Only workstation tallies get a last_at; for days and employees it stays empty.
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
  void take_last(std::string started_at) {
    if (!last_at || *last_at < started_at) last_at = std::move(started_at);
  }
  void merge(const Tally& other) {
    total += other.total;
    completed += other.completed;
    failed += other.failed;
    if (other.last_at) take_last(*other.last_at);
  }
};

struct Now {
  std::int64_t today = 0;    // local day number of `seconds`
  std::int64_t seconds = 0;  // Unix seconds
};

// The local day is the database's conversion of the clock's time, the same one that places
// every session on its day.
db::Result<Now> read_now(db::Connection& connection, const base::Clock& clock) {
  const std::int64_t seconds = clock.now_unix_seconds();
  // 2440587.5 is the Julian day of 1970-01-01 00:00, so the difference is a day number counted
  // from that date. A local date of 1970-01-02 gives 2440588.5 - 2440587.5 = 1.
  LUMETRA_TRY(
      std::int64_t today,
      connection.query_int64(
          "SELECT CAST(julianday(date(?, 'unixepoch', 'localtime')) - 2440587.5 AS INTEGER)",
          {seconds}));
  return Now{today, seconds};
}

// The sessions that started in the local-day range or in the rolling window, in one range
// search on the start-time index; per local day, per workstation and per employee.
struct WindowCounts {
  std::vector<Tally> days;
  std::map<std::string, Tally, std::less<>> workstations;
  std::map<std::string, Tally, std::less<>> employees;
};

// What every part of the scan needs to place a session.
struct ScanPlan {
  const std::vector<LocalDaySpan>* spans = nullptr;
  std::int64_t first_day = 0;
  std::int64_t day_count = 0;
  std::int64_t window_start = 0;  // first second of the rolling window
};

// The sessions that started in [from, to) (to none: no upper bound), counted per local day
// (those inside the spans) and, when in the rolling window, per workstation and per employee.
db::Result<WindowCounts> count_window(db::Connection& connection, const ScanPlan& plan,
                                      std::int64_t from, std::optional<std::int64_t> to) {
  WindowCounts counts;
  // One slot per local day, zero where nothing started. Each part of the scan uses the same size,
  // which merge_into needs to pair the slots by index.
  counts.days.resize(static_cast<std::size_t>(plan.day_count));
  const auto& spans = *plan.spans;
  auto on_row = [&](const db::Row& row) -> db::Result<void> {
    LUMETRA_TRY(std::int64_t t, row.int64(0));
    LUMETRA_TRY(std::string status, row.text(1));
    // The spans are sorted and do not overlap, so the one that may hold t is the one before the
    // first span starting after t. With [100, 200) and [200, 300), t = 200 finds the end and steps
    // back to the second. The test against its end rejects a t in a gap or past the last span.
    auto span = std::ranges::upper_bound(spans, t, {}, &LocalDaySpan::from);
    if (span != spans.begin() && t < std::prev(span)->to) {
      counts.days[static_cast<std::size_t>(std::prev(span)->day - plan.first_day)].add(status);
    }
    // The day range and the rolling window are separate tests, so a session can pass one and not
    // the other. Leaving here also spares reading the text columns of rows outside the window.
    if (t < plan.window_start) return {};
    LUMETRA_TRY(std::string workstation, row.text(2));
    LUMETRA_TRY(std::string employee, row.text(3));
    LUMETRA_TRY(std::string started_at, row.text(4));
    Tally& by_workstation = counts.workstations[workstation];
    by_workstation.add(status);
    by_workstation.take_last(std::move(started_at));
    counts.employees[employee].add(status);
    return {};
  };
  constexpr std::string_view SCAN =
      "SELECT CAST(started_at AS INTEGER) AS t, status, workstation_code, employee_code, "
      "started_at FROM packing_sessions WHERE CAST(started_at AS INTEGER) >= ?";
  if (to) {
    LUMETRA_TRY_VOID(connection.query_each(
        std::string(SCAN) + " AND CAST(started_at AS INTEGER) < ?", {from, *to}, on_row));
  } else {
    LUMETRA_TRY_VOID(connection.query_each(SCAN, {from}, on_row));
  }
  return counts;
}

void merge_into(WindowCounts& into, WindowCounts&& part) {
  for (std::size_t i = 0; i < into.days.size(); ++i) into.days[i].merge(part.days[i]);
  for (auto& [code, tally] : part.workstations) into.workstations[code].merge(tally);
  for (auto& [code, tally] : part.employees) into.employees[code].merge(tally);
}

// The scan is cut into stretches of time read side by side on pooled connections; the
// first runs on the caller's connection.
db::Result<WindowCounts> count_window_in_parts(const db::Pool& pool, db::Connection& connection,
                                               const ScanPlan& plan, std::int64_t now) {
  const std::int64_t from = plan.spans->empty()
                                ? plan.window_start
                                : std::min(plan.spans->front().from, plan.window_start);
  // The end is taken as one day past now only to size the stretches; the last part has no upper
  // bound and picks up whatever lies beyond. With from seven days before now, (604800 + 86400) / 4
  // = 172800, so each bounded part covers two days. The minimum of 1 keeps a stretch from being
  // empty.
  const std::int64_t stretch =
      std::max<std::int64_t>((now + SECONDS_PER_DAY - from) / SCAN_PARTS, 1);
  std::vector<std::future<db::Result<WindowCounts>>> others;
  for (std::int64_t part = 1; part < SCAN_PARTS; ++part) {
    const std::int64_t part_from = from + part * stretch;
    const std::optional<std::int64_t> part_to =
        part + 1 < SCAN_PARTS ? std::optional(part_from + stretch) : std::nullopt;
    // Each task leases its own connection, as the caller's is busy with the first part. The
    // references to pool and plan stay valid because a future from std::async waits for its task
    // when destroyed, even on an early return.
    others.push_back(std::async(std::launch::async,
                                [&pool, &plan, part_from, part_to]() -> db::Result<WindowCounts> {
                                  LUMETRA_TRY(db::Lease lease, pool.acquire());
                                  return count_window(*lease, plan, part_from, part_to);
                                }));
  }
  auto counts = count_window(connection, plan, from, from + stretch);
  // An error from one of these parts is returned ahead of an error from the first part, which
  // otherwise leaves through counts at the end.
  for (auto& other : others) {
    auto part = other.get();
    if (!part) return std::unexpected(std::move(part).error());
    if (counts) merge_into(*counts, std::move(*part));
  }
  return counts;
}

// Busiest first; equal totals keep the order of their codes.
template <class Row, class Make>
std::vector<Row> busiest(const std::map<std::string, Tally, std::less<>>& tallies, Make make) {
  // Sorts pointers to the map's entries instead of copies. The map iterates in code order and the
  // sort is stable, so totals A = 3, B = 5, C = 3 come out as B, A, C.
  std::vector<std::pair<const std::string*, const Tally*>> order;
  for (const auto& [code, tally] : tallies) order.emplace_back(&code, &tally);
  std::ranges::stable_sort(order, std::greater<>{},
                           [](const auto& entry) { return entry.second->total; });
  std::vector<Row> rows;
  for (const auto& [code, tally] : order) rows.push_back(make(*code, *tally));
  return rows;
}

// The list is cut before names are looked up, so at most five name queries run. The code stands in
// for the name and remains when no employee row matches.
db::Result<std::vector<records::DashboardEmployee>> top_employees(
    db::Connection& connection, const std::map<std::string, Tally, std::less<>>& employees) {
  auto rows = busiest<records::DashboardEmployee>(employees, [](const auto& code, const auto& t) {
    return records::DashboardEmployee{code, code, t.total, t.completed};
  });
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

std::int64_t clamp_dashboard_days(std::int64_t range_days) {
  return std::clamp<std::int64_t>(range_days, 1, DASHBOARD_MAX_DAYS);
}

db::Result<records::Dashboard> build_dashboard(const db::Pool& pool, std::int64_t range_days,
                                               const base::Clock& clock) {
  records::Dashboard dashboard;
  dashboard.range_days = clamp_dashboard_days(range_days);

  // The sum over every locally stored video reads its whole index; it runs beside the rest.
  auto video_bytes = std::async(std::launch::async, [pool] {
    return pool.query_int64(
        "SELECT coalesce(sum(file_size_bytes), 0) FROM packing_sessions "
        // sum() skips NULLs anyway; the term lets the smaller partial index serve.
        "WHERE storage_status = 'Local' AND file_size_bytes IS NOT NULL");
  });

  // A lambda, so that an error inside ends only this part and the video sum is still collected
  // below before the error is reported.
  auto rest = [&]() -> db::Result<void> {
    LUMETRA_TRY(db::Lease lease, pool.acquire());
    db::Connection& connection = *lease;
    LUMETRA_TRY(Now now, read_now(connection, clock));
    // Today is one of the range's days: with today = 20000 and a range of 7, the first day is
    // 19994.
    const std::int64_t first_day = now.today - (dashboard.range_days - 1);
    LUMETRA_TRY(auto spans, local_day_spans(connection, first_day, now.today));
    // The window goes back whole 86400-second days from the present second, not from midnight, so
    // the workstation totals can add up to more than the calendar days' sum.
    const ScanPlan plan{.spans = &spans,
                        .first_day = first_day,
                        .day_count = dashboard.range_days,
                        .window_start = now.seconds - dashboard.range_days * SECONDS_PER_DAY};
    LUMETRA_TRY(WindowCounts counts, count_window_in_parts(pool, connection, plan, now.seconds));

    for (std::int64_t i = 0; i < dashboard.range_days; ++i) {
      const Tally& tally = counts.days[static_cast<std::size_t>(i)];
      dashboard.daily.push_back(
          {day_text(first_day + i), tally.total, tally.completed, tally.failed});
      dashboard.range_total += tally.total;
      dashboard.range_completed += tally.completed;
      dashboard.range_failed += tally.failed;
    }
    // The range is clamped to at least 1, so a last row exists, and it is today's.
    const records::DashboardDay& today = dashboard.daily.back();
    dashboard.today_total = today.total;
    dashboard.today_completed = today.completed;
    dashboard.today_failed = today.failed;

    LUMETRA_TRY(dashboard.active_now,
                connection.query_int64("SELECT count(*) FROM packing_sessions WHERE status IN "
                                       "('Starting', 'Recording', 'Stopping')"));
    dashboard.by_workstation = busiest<records::DashboardWorkstation>(
        counts.workstations, [](const auto& code, const Tally& t) {
          return records::DashboardWorkstation{code, t.total, t.completed, t.failed, t.last_at};
        });
    LUMETRA_TRY(dashboard.top_employees, top_employees(connection, counts.employees));
    LUMETRA_TRY(
        dashboard.recent,
        connection.query_all("SELECT id, tracking_code, workstation_code, employee_code, status, "
                             "started_at, file_size_bytes FROM packing_sessions "
                             "ORDER BY CAST(started_at AS INTEGER) DESC LIMIT 6",
                             {}, records::decode_recent_session_row));
    return {};
  };
  auto done = rest();
  // Collected before either result is checked; when both fail, the error of the rest is the one
  // returned.
  auto bytes = video_bytes.get();
  if (!done) return std::unexpected(std::move(done).error());
  LUMETRA_TRY(dashboard.video_bytes, std::move(bytes));
  return dashboard;
}

}  // namespace lumetra::application
