#include "infrastructure/ffmpeg/final_video_path.h"

#include <gtest/gtest.h>

namespace {

using lumetra::ffmpeg::FinalVideoFields;
using lumetra::ffmpeg::session_output_path;
namespace fs = std::filesystem;

// 2031-02-03 04:05:06 UTC, the clock for every fallback below.
const auto NOW = std::chrono::system_clock::time_point(std::chrono::seconds(1927857906));
constexpr const char* NOW_DIRS = "2031/02/03";
constexpr const char* NOW_STAMP = "20310203_040506";

fs::path expected_path(const std::string& dirs, const std::string& stamp) {
  return fs::path("/videos") / dirs / "BAN01" / ("SPX123_NV01_" + stamp + "_sess-1.mp4");
}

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
  EXPECT_EQ(std::distance(path.begin(), path.end()), 7);  // no folder was added or climbed
}

}  // namespace
