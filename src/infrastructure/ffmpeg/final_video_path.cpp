#include "infrastructure/ffmpeg/final_video_path.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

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
  const std::string file_name = sanitize_file_component(job.tracking_code) + "_" +
                                sanitize_file_component(job.employee_code) + "_" + stamp + "_" +
                                sanitize_file_component(job.session_id) + ".mp4";
  return video_root / year / fmt::format("{:02d}", t.month) / fmt::format("{:02d}", t.day) /
         sanitize_file_component(job.workstation_code) / file_name;
}

}  // namespace lumetra::ffmpeg
