#include "infrastructure/ffmpeg/final_video_path.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "base/utf8.h"
#include "infrastructure/ffmpeg/file_name.h"

namespace lumetra::ffmpeg {
namespace {

using namespace std::chrono;

constexpr int64_t FIRST_SECOND_OF_YEAR_MINUS_9999 = -377705116800;
constexpr int64_t LAST_SECOND_OF_YEAR_9999 = 253402300799;

// An optional single sign, then decimal digits only.
std::optional<int64_t> parse_unix_seconds(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct UtcTime {
  int year;
  unsigned month, day, hour, minute, second;
};

UtcTime to_utc(sys_seconds instant) {
  const sys_days day = floor<days>(instant);
  const year_month_day date(day);
  const hh_mm_ss<seconds> time(instant - day);
  return {static_cast<int>(date.year()),
          static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()),
          static_cast<unsigned>(time.hours().count()),
          static_cast<unsigned>(time.minutes().count()),
          static_cast<unsigned>(time.seconds().count())};
}

// File systems limit one name to 255 bytes; the merge writes the video under
// its final name plus ".processing" first, so the file name leaves room for that.
constexpr std::size_t NAME_LIMIT = 255;
constexpr std::size_t FILE_NAME_LIMIT = NAME_LIMIT - std::string_view(".processing").size();

// The sanitised name cut to at most `limit` bytes at a character boundary; a
// cut can leave a trailing full stop or a reserved device name, so the cut
// passes the sanitiser again (which may add one "_" in front).
std::string bounded_component(std::string_view text, std::size_t limit) {
  const std::string whole = sanitize_file_component(text);
  if (whole.size() <= limit) return whole;
  return sanitize_file_component(base::utf8_prefix(whole, limit - 1));
}

std::string year_text(int year) {
  return year < 0 ? fmt::format("-{:04d}", -year) : fmt::format("{:04d}", year);
}

}  // namespace

std::filesystem::path session_output_path(const std::filesystem::path& video_root,
                                          const FinalVideoFields& job,
                                          system_clock::time_point now) {
  sys_seconds instant = floor<seconds>(now);
  if (const auto seconds_value = parse_unix_seconds(job.started_at);
      seconds_value && *seconds_value >= FIRST_SECOND_OF_YEAR_MINUS_9999 &&
      *seconds_value <= LAST_SECOND_OF_YEAR_9999) {
    instant = sys_seconds(seconds(*seconds_value));
  }
  const UtcTime t = to_utc(instant);
  const std::string year = year_text(t.year);
  const std::string stamp = fmt::format("{}{:02d}{:02d}_{:02d}{:02d}{:02d}", year, t.month, t.day,
                                        t.hour, t.minute, t.second);
  // The stamp and the session id are always kept whole; the tracking code and
  // the employee share what is left, the shorter one keeping all of its text.
  const std::string tail = "_" + stamp + "_" + sanitize_file_component(job.session_id) + ".mp4";
  const std::size_t room =
      FILE_NAME_LIMIT > tail.size() + 1 ? FILE_NAME_LIMIT - tail.size() - 1 : 2;
  const std::size_t employee_share =
      std::min(sanitize_file_component(job.employee_code).size(), room / 2);
  const std::string tracking = bounded_component(job.tracking_code, room - employee_share);
  const std::string employee = bounded_component(job.employee_code, room - tracking.size());
  const std::string file_name = tracking + "_" + employee + tail;
  return video_root / year / fmt::format("{:02d}", t.month) / fmt::format("{:02d}", t.day) /
         bounded_component(job.workstation_code, NAME_LIMIT) / file_name;
}

}  // namespace lumetra::ffmpeg
