#pragma once
// The process-wide log: one line per event, written synchronously into a file
// per UTC day, `app.log.YYYY-MM-DD` in the log folder.
//
//   2026-12-14T20:15:26.123456Z ERROR app_lib: Lumetra startup failed error=disk full
//
// Code logs through log_event (or the level shorthands) with a target naming
// the component, a message and optional name=value fields. Libraries that log
// through spdlog's default logger land in the same file in the same form.
// Before init_logging succeeds, events are dropped.

#include <chrono>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "base/io_error.h"
#include "base/unique_fd.h"

namespace lumetra::base {

enum class LogLevel { Trace, Debug, Info, Warn, Error };

struct LogField {
  std::string_view name;
  std::string value;
};

inline constexpr std::string_view LOG_FILE_PREFIX = "app.log";

// Creates the log folder, opens today's file for appending and installs the
// process-wide log (and spdlog's default logger). Fails when any step fails or
// when logging is already installed; the caller decides what that means.
std::expected<void, std::string> init_logging(const std::filesystem::path& log_folder);

void log_event(LogLevel level, std::string_view target, std::string_view message,
               std::span<const LogField> fields);
inline void log_event(LogLevel level, std::string_view target, std::string_view message,
                      std::initializer_list<LogField> fields = {}) {
  log_event(level, target, message, std::span<const LogField>(fields.begin(), fields.size()));
}
inline void log_warn(std::string_view target, std::string_view message,
                     std::initializer_list<LogField> fields = {}) {
  log_event(LogLevel::Warn, target, message, fields);
}
inline void log_error(std::string_view target, std::string_view message,
                      std::initializer_list<LogField> fields = {}) {
  log_event(LogLevel::Error, target, message, fields);
}

// The pieces below are what init_logging assembles; they are public so that
// the line form and the daily switch can be tested at chosen times.

// One full line, line feed included. Line breaks inside the message or a field
// value are written as \n and \r so that one event stays one line.
std::string format_log_line(std::chrono::system_clock::time_point time, LogLevel level,
                            std::string_view target, std::string_view message,
                            std::span<const LogField> fields);

// "app.log.YYYY-MM-DD" for the UTC day of `time`.
std::string log_file_name(std::chrono::system_clock::time_point time);

// Appends lines to the file of the UTC day of each line's time, switching files
// at the first line of a new day. Writes are serialised by an internal lock.
class DailyLogFile {
 public:
  explicit DailyLogFile(std::filesystem::path folder);
  ~DailyLogFile();
  DailyLogFile(const DailyLogFile&) = delete;
  DailyLogFile& operator=(const DailyLogFile&) = delete;

  // Opens (or creates) the file of the day of `now`.
  std::expected<void, base::IoError> open(std::chrono::system_clock::time_point now);

  // Writes one formatted line. When the new day's file cannot be opened, the
  // failure goes to standard error and the line into the current file.
  void write(std::chrono::system_clock::time_point time, std::string_view line);

 private:
  std::expected<void, base::IoError> open_day(const std::string& name);

  std::filesystem::path folder_;
  std::mutex mutex_;
  UniqueFd fd_;
  std::string current_name_;
  std::string failed_name_;
};

}  // namespace lumetra::base
