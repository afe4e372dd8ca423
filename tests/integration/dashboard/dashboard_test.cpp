// The dashboard's figures against its statements in their plain form, on the
// same database, under time zones whose local days are not plain UTC days.

#include "application/dashboard/dashboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "records/json_write.h"
#include "support/dashboard_reference.h"
#include "support/manual_clock.h"
#include "support/state_fixture.h"

namespace lumetra {
namespace {

using testing::StartedApp;

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Sets TZ for the test and makes the C library read it again.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> previous_;
};

// `count` sessions from `start`, one every `step` seconds, with every status, six employees
// of different weight (NV0 without an employee row), sizes with gaps and every storage status.
void seed_sessions(const db::Pool& pool, const std::string& prefix, std::int64_t start,
                   std::int64_t step, std::int64_t count) {
  auto lease = pool.acquire();
  ASSERT_TRUE(lease.has_value());
  ASSERT_TRUE((*lease)->execute("PRAGMA foreign_keys = OFF").has_value());
  auto inserted = (*lease)->execute(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?4), "
      "statuses(k, status) AS (VALUES (0, 'Draft'), (1, 'Validating'), (2, 'Ready'), "
      "(3, 'Starting'), (4, 'Recording'), (5, 'Stopping'), (6, 'Processing'), (7, 'Completed'), "
      "(8, 'ValidationFailed'), (9, 'StartFailed'), (10, 'ProcessingFailed'), "
      "(11, 'Interrupted'), (12, 'CameraError'), (13, 'DiskFull'), (14, 'Cancelled'), "
      "(15, 'Completed'), (16, 'Completed')) "
      "INSERT INTO packing_sessions (id, request_id, tracking_code, employee_code, "
      "workstation_code, status, started_at, file_size_bytes, storage_status, created_at, "
      "updated_at) "
      "SELECT ?1 || i, 'req-' || ?1 || i, 'SPX' || i, "
      "CASE WHEN i % 36 < 1 THEN 'NV0' WHEN i % 36 < 4 THEN 'NV1' WHEN i % 36 < 9 THEN 'NV2' "
      "WHEN i % 36 < 16 THEN 'NV3' WHEN i % 36 < 25 THEN 'NV4' ELSE 'NV5' END, "
      // Active sessions get a workstation of their own: one active session per workstation.
      "CASE WHEN status IN ('Starting', 'Recording', 'Stopping') THEN ?1 || 'ACT' || i "
      "ELSE 'BAN0' || (i % 4) END, status, CAST(?2 + i * ?3 AS TEXT), "
      "CASE WHEN i % 7 = 0 THEN NULL ELSE i * 1000 END, "
      "CASE i % 4 WHEN 0 THEN 'Local' WHEN 1 THEN 'Uploaded' WHEN 2 THEN 'Missing' "
      "ELSE 'Local' END, '0', '0' FROM n JOIN statuses ON statuses.k = i % 17",
      {prefix, start, step, count});
  ASSERT_TRUE(inserted.has_value()) << inserted.error().message;
  ASSERT_TRUE((*lease)->execute("PRAGMA foreign_keys = ON").has_value());
}

std::string json_text(const records::Dashboard& dashboard) {
  return records::to_json_value(dashboard).dump(1);
}

// Lists whose order among equal totals is free: sorted by code, and the totals checked to fall.
records::Dashboard with_ties_ordered(records::Dashboard dashboard) {
  auto& stations = dashboard.by_workstation;
  EXPECT_TRUE(
      std::ranges::is_sorted(stations, std::greater<>{}, &records::DashboardWorkstation::total));
  std::ranges::sort(stations, {}, &records::DashboardWorkstation::workstation_code);
  auto& employees = dashboard.top_employees;
  EXPECT_TRUE(
      std::ranges::is_sorted(employees, std::greater<>{}, &records::DashboardEmployee::total));
  // Which of several employees tied at the fifth place is listed is free too.
  if (!employees.empty()) {
    const std::int64_t last = employees.back().total;
    for (auto& employee : employees) {
      if (employee.total == last) employee = {"(tied)", "(tied)", last, 0};
    }
  }
  std::ranges::sort(employees, {}, &records::DashboardEmployee::employee_code);
  return dashboard;
}

void expect_same_as_reference(const db::Pool& pool, std::int64_t range_days) {
  // A second boundary (local midnight, the rolling window's start) can pass between the two
  // computations; a few tries make that harmless without hiding a real difference.
  std::string ours;
  std::string reference;
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto built = application::build_dashboard(pool, range_days);
    auto expected = testing::reference_dashboard(pool, range_days);
    ASSERT_TRUE(built.has_value()) << built.error().message;
    ASSERT_TRUE(expected.has_value()) << expected.error().message;
    ours = json_text(with_ties_ordered(*built));
    reference = json_text(with_ties_ordered(*expected));
    if (ours == reference) return;
  }
  EXPECT_EQ(ours, reference) << "rangeDays " << range_days;
}

// Julian day n (1..365, 29 February not counted) of the UTC date `days_ago` days back.
int posix_julian_day(int days_ago) {
  const std::time_t when = static_cast<std::time_t>(unix_now() - days_ago * 86400LL);
  std::tm date{};
  ::gmtime_r(&when, &date);
  const int year = date.tm_year + 1900;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int day = date.tm_yday + 1;
  if (leap && date.tm_mon >= 2) --day;
  return day;
}

struct ZoneCase {
  const char* name;
  std::string zone;
};

void PrintTo(const ZoneCase& zone_case, std::ostream* out) {
  *out << zone_case.name << " (TZ=" << zone_case.zone << ")";
}

class DashboardZoneTest : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(DashboardZoneTest, FiguresEqualThePlainStatements) {
  ScopedTimeZone zone(GetParam().zone);
  StartedApp app;
  const db::Pool& pool = app.state().pool;
  for (const char* code : {"NV1", "NV2", "NV3", "NV4", "NV5"}) {
    testing::insert_employee(pool, code, "packer");
  }
  const std::int64_t now = unix_now();
  // About one session every 37 minutes from 100 days back to two days ahead.
  seed_sessions(pool, "s", now - 100 * 86400, 2233, 102 * 86400 / 2233);
  // Every 5 minutes for three days around ten days back, where the invented zone sets its
  // clock back across midnight.
  seed_sessions(pool, "d", now - 11 * 86400 - 43200, 300, 3 * 86400 / 300);

  for (std::int64_t range_days : {1, 7, 11, 90, 91}) expect_same_as_reference(pool, range_days);
}

// DST ends ten days ago at 00:30 local summer time: the clock goes back to 23:30 of the day
// before, so that day's last half hour comes again after a stretch of the next day.
std::string zone_setting_clock_back_across_midnight() {
  const int end = posix_julian_day(10);
  const int start = (end + 365 - 150 - 1) % 365 + 1;
  return "AAA+3BBB+2,J" + std::to_string(start) + "/2,J" + std::to_string(end) + "/0:30";
}

INSTANTIATE_TEST_SUITE_P(Zones, DashboardZoneTest,
                         ::testing::Values(ZoneCase{"Utc", "UTC0"},
                                           ZoneCase{"HoChiMinh", "Asia/Ho_Chi_Minh"},
                                           ZoneCase{"Santiago", "America/Santiago"},
                                           ZoneCase{"Chatham", "Pacific/Chatham"},
                                           ZoneCase{"StJohns", "America/St_Johns"},
                                           ZoneCase{"ClockBackAcrossMidnight",
                                                    zone_setting_clock_back_across_midnight()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DashboardTest, EmptyDatabaseHasOneZeroRowPerDay) {
  StartedApp app;
  auto built = application::build_dashboard(app.state().pool, 30);
  ASSERT_TRUE(built.has_value()) << built.error().message;
  auto expected = testing::reference_dashboard(app.state().pool, 30);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(json_text(*built), json_text(*expected));
  EXPECT_EQ(built->daily.size(), 30u);
}

// "Now" comes from the clock it is given: today, the days before it and the rolling window
// all follow it, whatever the machine's time.
TEST(DashboardTest, TodayAndTheWindowFollowTheGivenClock) {
  ScopedTimeZone zone("Asia/Ho_Chi_Minh");  // UTC+7, no daylight saving
  StartedApp app;
  const db::Pool& pool = app.state().pool;
  testing::insert_employee(pool, "NV1", "packer");
  const testing::ManualClock clock(1615406400);  // 2021-03-11 03:00 local
  const struct {
    const char* id;
    const char* status;
    std::int64_t started_at;
  } sessions[] = {
      {"a", "Completed", 1615399200},    // 2021-03-11 01:00 local: today
      {"b", "Interrupted", 1615397400},  // 2021-03-11 00:30 local: today
      {"c", "Interrupted", 1615393800},  // 2021-03-10 23:30 local: yesterday
      {"d", "Completed", 1615492800},    // a day after the clock: in the window, on no day shown
      {"e", "Completed", 1615147200},    // three days before the clock: outside both
  };
  for (const auto& session : sessions) {
    auto inserted = pool.execute(
        "INSERT INTO packing_sessions (id, request_id, tracking_code, employee_code, "
        "workstation_code, status, started_at, storage_status, created_at, updated_at) "
        "VALUES (?, ?, 'SPX1', 'NV1', 'BAN01', ?, ?, 'Uploaded', '0', '0')",
        {std::string(session.id), std::string("req-") + session.id, std::string(session.status),
         std::to_string(session.started_at)});
    ASSERT_TRUE(inserted.has_value()) << inserted.error().message;
  }

  auto built = application::build_dashboard(pool, 2, clock);
  ASSERT_TRUE(built.has_value()) << built.error().message;
  ASSERT_EQ(built->daily.size(), 2u);
  EXPECT_EQ(built->daily[0].date, "2021-03-10");
  EXPECT_EQ(built->daily[0].total, 1);
  EXPECT_EQ(built->daily[0].failed, 1);
  EXPECT_EQ(built->daily[1].date, "2021-03-11");
  EXPECT_EQ(built->daily[1].total, 2);
  EXPECT_EQ(built->daily[1].completed, 1);
  EXPECT_EQ(built->daily[1].failed, 1);
  EXPECT_EQ(built->today_total, 2);
  EXPECT_EQ(built->range_total, 3);
  ASSERT_EQ(built->by_workstation.size(), 1u);
  EXPECT_EQ(built->by_workstation[0].total, 4);
}

}  // namespace
}  // namespace lumetra
