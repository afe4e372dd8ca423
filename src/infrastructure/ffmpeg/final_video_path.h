#pragma once
// Where the merged video of a packing session is written: one folder per UTC
// day and workstation under the video root, a name that carries the tracking
// code, the employee, the start time and the session id.

#include <chrono>
#include <filesystem>
#include <string_view>

namespace lumetra::ffmpeg {

// The fields of a merge job that the path is made of.
struct FinalVideoFields {
  std::string_view session_id;
  std::string_view tracking_code;
  std::string_view employee_code;
  std::string_view workstation_code;
  std::string_view started_at;  // Unix seconds as decimal text
};

// videoRoot/YYYY/MM/DD/<workstation>/<tracking>_<employee>_<YYYYMMDD_HHMMSS>_<session>.mp4,
// the date and stamp from the start time in UTC, or from `now` when the start
// time is not a number of seconds within the years -9999 to 9999. Pure: makes
// no folder.
std::filesystem::path session_output_path(
    const std::filesystem::path& video_root, const FinalVideoFields& job,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace lumetra::ffmpeg
