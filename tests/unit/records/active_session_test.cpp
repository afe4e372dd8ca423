// The active-session view: elapsed seconds from the stored start text and the
// clock, the error-code filter, and which keys appear.

#include "records/active_session.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using namespace lumetra::records;

// This is 125 seconds after 1715068800, the start time used in the cases below.
constexpr std::int64_t kNow = 1715068925;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Fields not named here keep their defaults, so a test adds just the optional values it is about.
SessionRow row_started_at(std::string started_at) {
  return SessionRow{.id = "s1",
                    .tracking_code = "SPX1",
                    .status = "Recording",
                    .started_at = std::move(started_at),
                    .workstation_code = "BAN-01"};
}

// Elapsed time is the clock minus the start, held between 0 and the largest signed 64-bit value. A
// start of -5 gives kNow + 5; the smallest start would give kNow + 2^63, which does not fit and is
// held at kMax. The text must be an optional sign and digits that fit the signed type, with
// nothing before or after.
TEST(ActiveSessionView, ElapsedSecondsFromTheStartText) {
  const struct {
    const char* started_at;
    std::int64_t now;
    std::uint64_t elapsed;
    // Tells apart two ways to reach 0: a start at or after the clock, where the clock was read,
    // and unreadable text, where it was not.
    bool clock_read;
  } cases[] = {
      {"1715068800", kNow, 125, true},
      {"+1715068800", kNow, 125, true},
      {"1715069000", kNow, 0, true},  // a start after the clock
      {"1715068925", kNow, 0, true},
      {"-5", kNow, static_cast<std::uint64_t>(kNow) + 5, true},
      {"0", kNow, static_cast<std::uint64_t>(kNow), true},
      {"-9223372036854775808", kNow, static_cast<std::uint64_t>(kMax), true},  // saturates
      {"9223372036854775807", kMin, 0, true},
      {"", kNow, 0, false},
      {"+", kNow, 0, false},
      {"-", kNow, 0, false},
      {"+-5", kNow, 0, false},
      {"--5", kNow, 0, false},
      {"abc", kNow, 0, false},
      {"17150688OO", kNow, 0, false},
      {" 1715068800", kNow, 0, false},
      {"1715068800 ", kNow, 0, false},
      {"1715068800.0", kNow, 0, false},
      {"17150688000000000000", kNow, 0, false},  // 20 digits
      {"9223372036854775808", kNow, 0, false},
  };
  for (const auto& c : cases) {
    bool read = false;
    // The clock is passed in as a function, so the test controls the time and can see whether it
    // was asked for. Unreadable start text must give 0 without calling it.
    const auto view = build_active_session_view(row_started_at(c.started_at), [&] {
      read = true;
      return c.now;
    });
    EXPECT_EQ(view.elapsed_seconds, c.elapsed) << '"' << c.started_at << '"';
    EXPECT_EQ(read, c.clock_read) << '"' << c.started_at << '"';
    // The stored text is handed on unchanged even when it could not be read as a number.
    EXPECT_EQ(view.started_at, c.started_at);
  }
}

// Codes are matched exactly: lower case, a trailing blank or an unlisted code gives no error code
// at all. The message is independent of this filter and stays even when its code is dropped.
TEST(ActiveSessionView, OnlyKnownErrorCodesPassThrough) {
  const struct {
    const char* stored;
    bool kept;
  } cases[] = {
      {"MERGE_FAILED", true},
      {"FFMPEG_START_FAILED", true},
      {"FFMPEG_STOP_TIMEOUT", true},
      {"FFPROBE_FAILED", true},
      {"PATH_OUTSIDE_STORAGE_ROOT", true},
      {"PIN_INVALID", true},
      {"CAMERA2_START_FAILED", false},
      {"merge_failed", false},
      {"MERGE_FAILED ", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SessionRow row = row_started_at("1");
    row.error_code = c.stored;
    row.error_message = "details";
    const auto view = build_active_session_view(row, [] { return kNow; });
    EXPECT_EQ(view.error_code.has_value(), c.kept) << c.stored;
    if (c.kept) {
      EXPECT_EQ(*view.error_code, c.stored);
    }
    EXPECT_EQ(view.error_message, "details");
  }
  // Walks the list itself, so a code added there is checked without a new row in the table above.
  for (const auto code : KNOWN_ERROR_CODES) {
    SessionRow row = row_started_at("1");
    row.error_code = std::string(code);
    EXPECT_EQ(build_active_session_view(row, [] { return kNow; }).error_code, std::string(code));
  }
}

// Absent optional values are left out of the object, not written as null. The camera source paths
// are set on the row to show that they do not reach the reply, and comparing the dumped text fixes
// the key order as well.
TEST(ActiveSessionView, SessionWithoutOptionalValuesHasExactlySixKeys) {
  SessionRow row = row_started_at("1715068800");
  row.camera1_source_path = "/tmp/s1/cam1.mkv";
  row.camera2_source_path = "/tmp/s1/cam2.mkv";
  const auto json = to_json_value(build_active_session_view(row, [] { return kNow; }));
  EXPECT_EQ(json.dump(),
            R"({"id":"s1","trackingCode":"SPX1","workstationCode":"BAN-01","status":"Recording",)"
            R"("startedAt":"1715068800","elapsedSeconds":125})");
}

TEST(ActiveSessionView, SystemClockIsUsedByDefault) {
  const auto before = system_unix_seconds();
  const auto view = build_active_session_view(row_started_at(std::to_string(before - 1000)));
  // The clock may tick between the two readings, so the elapsed time is at least 1000 and not
  // exactly 1000.
  EXPECT_GE(view.elapsed_seconds, 1000u);
}

}  // namespace
