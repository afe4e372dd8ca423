/*
 * Checks the full path built for a finished video: UTC date folders, a workstation folder, then a
 * file name joined from tracking code, employee code, time stamp and session id. The clock is
 * passed in, so even the results for unusable start times are exact. Later tests put path
 * separators and very long codes into the fields and check that the folder depth, the name limit
 * and the session id survive.
 */
#include "infrastructure/ffmpeg/final_video_path.h"

#include <gtest/gtest.h>

#include "base/utf8.h"

namespace {

using lumetra::ffmpeg::FinalVideoFields;
using lumetra::ffmpeg::session_output_path;
namespace fs = std::filesystem;

// 2031-02-03 04:05:06 UTC, the clock for every fallback below.
const auto NOW = std::chrono::system_clock::time_point(std::chrono::seconds(1927857906));
// These two texts are NOW written out by hand, so they have to change together with it.
constexpr const char* NOW_DIRS = "2031/02/03";
constexpr const char* NOW_STAMP = "20310203_040506";

// The codes and session id here repeat those of the job in the start time test; only the date
// parts vary.
fs::path expected_path(const std::string& dirs, const std::string& stamp) {
  return fs::path("/videos") / dirs / "BAN01" / ("SPX123_NV01_" + stamp + "_sess-1.mp4");
}

// The accepted range includes both ends: 253402300799 still gives 9999/12/31, and one second more
// falls back to NOW. A single plus sign is accepted, but spaces, trailing letters and a second
// sign are not.
TEST(SessionOutputPath, StartTimeGivesUtcFoldersAndStamp) {
  const struct {
    const char* started_at;
    std::string dirs;
    std::string stamp;
  } cases[] = {
      {"1734567890", "2024/12/19", "20241219_002450"},
      {"0", "1970/01/01", "19700101_000000"},
      {"-1", "1969/12/31", "19691231_235959"},
      {"+5", "1970/01/01", "19700101_000005"},
      {"1734652799", "2024/12/19", "20241219_235959"},  // last second of a UTC day
      {"253402300799", "9999/12/31", "99991231_235959"},
      {"-62135596800", "0001/01/01", "00010101_000000"},
      {"-377705116800", "-9999/01/01", "-99990101_000000"},
      // Not a number of seconds in range: the current UTC time instead.
      {" 1734567890", NOW_DIRS, NOW_STAMP},
      {"17345x", NOW_DIRS, NOW_STAMP},
      {"", NOW_DIRS, NOW_STAMP},
      {"+", NOW_DIRS, NOW_STAMP},
      {"+-5", NOW_DIRS, NOW_STAMP},
      {"99999999999999999999", NOW_DIRS, NOW_STAMP},
      {"253402300800", NOW_DIRS, NOW_STAMP},
      {"-377705116801", NOW_DIRS, NOW_STAMP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.started_at);
    const FinalVideoFields job{"sess-1", "SPX123", "NV01", "BAN01", c.started_at};
    EXPECT_EQ(session_output_path("/videos", job, NOW), expected_path(c.dirs, c.stamp));
  }
}

TEST(SessionOutputPath, EveryComponentIsSanitised) {
  const FinalVideoFields job{"../s", "SPX:1/2", "nv 01.", "A/B", "1734567890"};
  const fs::path path = session_output_path("/videos", job, NOW);
  EXPECT_EQ(path, fs::path("/videos/2024/12/19/A_B/SPX_1_2_nv 01_20241219_002450_.._s.mp4"));
  // The seven parts are the root, "videos", three date folders, "A_B" and the file name.
  EXPECT_EQ(std::distance(path.begin(), path.end()), 7);  // no folder was added or climbed
}

}  // namespace

namespace {

// Relies on code_points giving U+FFFD for malformed bytes, so a text that really contains that
// character would count as invalid too.
bool valid_utf8(const std::string& text) {
  return lumetra::base::code_points(text).find(U'\uFFFD') == std::u32string::npos;
}

// Codes a person can save are not bounded by the file system's 255 bytes per
// name; the path cuts them on a character boundary and keeps the session id.
TEST(SessionOutputPath, OverlongCodesFitTheNameLimit) {
  const std::string vietnamese = "Bàn đóng gói số một ";  // letters of two and three bytes
  std::string long_text;
  while (long_text.size() < 10000) long_text += vietnamese;
  // 36 bytes long. With the stamp and its underscores (17), ".mp4" (4) and ".processing" (11) that
  // makes 68, which leaves 187 of the 255 bytes for the tracking and employee codes.
  const std::string session = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const struct {
    const char* name;
    std::string workstation;
    std::string tracking;
    std::string employee;
  } cases[] = {
      {"workstation", long_text, "SPX123", "NV01"},
      {"employee", "BAN01", "SPX123", long_text},
      {"tracking and employee", "BAN01", std::string(300, 'T'), long_text},
      {"every code", long_text, long_text, long_text},
      {"ends in a full stop where cut", std::string(250, 'a') + "......bbbbbbbbbb", "SPX", "NV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = session_output_path(
        "/videos", FinalVideoFields{session, c.tracking, c.employee, c.workstation, "1734567890"},
        NOW);
    const std::string folder = path.parent_path().filename().string();
    const std::string file = path.filename().string();
    EXPECT_LE(folder.size(), 255u);
    // The name must still fit with the suffix that the merge output carries, not just in its final
    // form.
    EXPECT_LE(file.size() + std::string(".processing").size(), 255u);
    EXPECT_TRUE(valid_utf8(folder));
    EXPECT_TRUE(valid_utf8(file));
    // In the last case 250 letters are followed by six dots, so a cut at 255 bytes lands among the
    // dots. Trimming only before the cut would leave a folder name ending in a dot.
    EXPECT_FALSE(folder.ends_with(".") || folder.ends_with(" "));
    EXPECT_TRUE(file.ends_with("_20241219_002450_" + session + ".mp4")) << file;
    EXPECT_EQ(path.parent_path().parent_path(), fs::path("/videos/2024/12/19"));
  }
}

// Exactly 255 bytes is the longest folder name that must come through whole, so this catches a
// limit that is one too strict.
TEST(SessionOutputPath, CodesThatFitAreNotCut) {
  const std::string workstation(255, 'W');
  const fs::path path =
      session_output_path("/videos", {"sess-1", "SPX123", "NV01", workstation, "1734567890"}, NOW);
  EXPECT_EQ(path, fs::path("/videos/2024/12/19") / workstation /
                      "SPX123_NV01_20241219_002450_sess-1.mp4");
}

}  // namespace
