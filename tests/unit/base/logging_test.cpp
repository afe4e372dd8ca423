#include "base/logging.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "support/temp_dir.h"

namespace lumetra::base {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using lumetra::testing::read_file;
using lumetra::testing::TempDir;

// 2026-12-14T20:15:26Z
constexpr sys_seconds EVENING =
    sys_days{year{2026} / 12 / 14} + hours{20} + minutes{15} + seconds{26};

TEST(FormatLogLine, FullFormInUtc) {
  struct Case {
    system_clock::time_point time;
    LogLevel level;
    std::vector<LogField> fields;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {EVENING + microseconds{123456},
       LogLevel::Error,
       {{"error", "disk full"}},
       "2026-12-14T20:15:26.123456Z ERROR app_lib: Lumetra startup failed error=disk full\n"},
      {EVENING,
       LogLevel::Info,
       {},
       "2026-12-14T20:15:26.000000Z  INFO app_lib: Lumetra startup failed\n"},
      {EVENING + microseconds{7},
       LogLevel::Warn,
       {{"a", "1"}, {"b", "two words"}},
       "2026-12-14T20:15:26.000007Z  WARN app_lib: Lumetra startup failed a=1 b=two words\n"},
      {EVENING,
       LogLevel::Debug,
       {},
       "2026-12-14T20:15:26.000000Z DEBUG app_lib: Lumetra startup failed\n"},
      {EVENING,
       LogLevel::Trace,
       {},
       "2026-12-14T20:15:26.000000Z TRACE app_lib: Lumetra startup failed\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_log_line(c.time, c.level, "app_lib", "Lumetra startup failed", c.fields),
              c.expected);
  }
}

TEST(FormatLogLine, OneEventStaysOneLine) {
  const LogField field{"error", "first\nsecond\r\n"};
  EXPECT_EQ(format_log_line(EVENING, LogLevel::Error, "t", "a\nb", {&field, 1}),
            "2026-12-14T20:15:26.000000Z ERROR t: a\\nb error=first\\nsecond\\r\\n\n");
}

TEST(LogFileName, UsesTheUtcDay) {
  const sys_seconds midnight = sys_days{year{2026} / 12 / 15};
  EXPECT_EQ(log_file_name(midnight - microseconds{1}), "app.log.2026-12-14");
  EXPECT_EQ(log_file_name(midnight), "app.log.2026-12-15");
  EXPECT_EQ(log_file_name(sys_days{year{2027} / 1 / 1}), "app.log.2027-01-01");
}

TEST(DailyLogFile, SwitchesFileAtUtcMidnightAndAppendsAcrossStarts) {
  TempDir temp;
  const sys_seconds midnight = sys_days{year{2026} / 12 / 15};
  {
    DailyLogFile log(temp.path());
    ASSERT_TRUE(log.open(midnight - minutes{1}));
    log.write(midnight - minutes{1}, "before\n");
    log.write(midnight + minutes{1}, "after\n");
  }
  {
    // A second start on the same day appends to the same file.
    DailyLogFile log(temp.path());
    ASSERT_TRUE(log.open(midnight + minutes{2}));
    log.write(midnight + minutes{2}, "again\n");
  }
  EXPECT_EQ(read_file(temp.path() / "app.log.2026-12-14"), "before\n");
  EXPECT_EQ(read_file(temp.path() / "app.log.2026-12-15"), "after\nagain\n");
}

TEST(DailyLogFile, OpenFailsWhenTodaysFileCannotBeOpened) {
  TempDir temp;
  fs::create_directory(temp.path() / "app.log.2026-12-14");
  DailyLogFile log(temp.path());
  auto opened = log.open(EVENING);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().code.value(), EISDIR);
}

TEST(DailyLogFile, KeepsWritingTheCurrentFileWhenTheNewDayCannotBeOpened) {
  TempDir temp;
  fs::create_directory(temp.path() / "app.log.2026-12-15");
  DailyLogFile log(temp.path());
  ASSERT_TRUE(log.open(EVENING));
  ::testing::internal::CaptureStderr();
  log.write(EVENING + hours{5}, "next day 1\n");
  log.write(EVENING + hours{6}, "next day 2\n");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file(temp.path() / "app.log.2026-12-14"), "next day 1\nnext day 2\n");
  EXPECT_NE(err.find("app.log.2026-12-15"), std::string::npos) << err;
  // Reported once, not for every line.
  EXPECT_EQ(err.find("app.log.2026-12-15"), err.rfind("app.log.2026-12-15"));
}

TEST(InitLogging, FailsWhenAFileStandsWhereTheFolderBelongs) {
  TempDir temp;
  lumetra::testing::write_file(temp.path() / "logs", "");
  auto result = init_logging(temp.path() / "logs");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("logs"), std::string::npos);
}

// Installs the process-wide log once; a second install is refused.
TEST(InitLogging, WritesOwnAndLibraryEventsIntoTodaysFile) {
  TempDir temp;
  const fs::path folder = temp.path() / "Corvantis" / "logs";
  ASSERT_TRUE(init_logging(folder));
  log_error("app_lib", "Lumetra startup failed", {{"error", "boom"}});
  spdlog::warn("from a library {}", 42);

  // Today may end between the two reads; look at every file written.
  std::string all;
  for (const auto& entry : fs::directory_iterator(folder)) all += read_file(entry.path());
  EXPECT_NE(all.find(" ERROR app_lib: Lumetra startup failed error=boom\n"), std::string::npos)
      << all;
  EXPECT_NE(all.find("  WARN lumetra: from a library 42\n"), std::string::npos) << all;
  EXPECT_EQ(all.find('\x1b'), std::string::npos);

  EXPECT_FALSE(init_logging(temp.path() / "other"));
}

}  // namespace
}  // namespace lumetra::base
