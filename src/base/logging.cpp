/*
 * Formats events as single text lines and appends them to a file chosen by the UTC day of each
 * event. Events arrive by two routes, log_event and spdlog's default logger through
 * ForwardingSink; both load installed_log, format with format_log_line and end in
 * DailyLogFile::write, whose mutex keeps lines from mixing. init_logging must have installed the
 * file first, since both routes drop events while the pointer is null.
 */
#include "base/logging.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <memory>

#include "base/directories.h"

namespace lumetra::base {

namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

// Takes effect only when open creates the file; an existing log keeps its mode.
constexpr mode_t LOG_FILE_MODE = 0600;

// Floors before converting, so the calendar second matches the one that format_log_line subtracts
// to get the microseconds. gmtime_r fills a local value, which keeps this usable from several
// threads.
std::tm utc_calendar(system_clock::time_point time) {
  const std::time_t seconds =
      system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
  std::tm calendar{};
  gmtime_r(&seconds, &calendar);
  return calendar;
}

// Texts are padded to five characters so that the targets line up.
std::string_view level_text(LogLevel level) {
  switch (level) {
    case LogLevel::Trace:
      return "TRACE";
    case LogLevel::Debug:
      return "DEBUG";
    case LogLevel::Info:
      return " INFO";
    case LogLevel::Warn:
      return " WARN";
    case LogLevel::Error:
      return "ERROR";
  }
  // Reached only by a value outside the enumeration.
  return "ERROR";
}

void append_single_line(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
}

// Set once by init_logging and never reset, so a loaded pointer stays valid for the rest of the
// process.
std::atomic<DailyLogFile*> installed_log{nullptr};

// Forwards spdlog's default logger into the daily file, the logger's name as target.
class ForwardingSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 protected:
  // The sink needs no lock of its own: it keeps no state, and DailyLogFile::write locks.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    LogLevel level = LogLevel::Error;
    switch (msg.level) {
      case spdlog::level::trace:
        level = LogLevel::Trace;
        break;
      case spdlog::level::debug:
        level = LogLevel::Debug;
        break;
      case spdlog::level::info:
        level = LogLevel::Info;
        break;
      case spdlog::level::warn:
        level = LogLevel::Warn;
        break;
      case spdlog::level::off:
        return;
      // Critical messages land here, as LogLevel has nothing above Error.
      default:
        level = LogLevel::Error;
        break;
    }
    DailyLogFile* file = installed_log.load(std::memory_order_acquire);
    if (file == nullptr) return;
    const std::string_view target(msg.logger_name.data(), msg.logger_name.size());
    const std::string_view message(msg.payload.data(), msg.payload.size());
    // Uses the time spdlog stamped on the message for both the text and the choice of file.
    file->write(msg.time, format_log_line(msg.time, level, target, message, {}));
  }
  void flush_() override {}
};

}  // namespace

std::string format_log_line(system_clock::time_point time, LogLevel level, std::string_view target,
                            std::string_view message, std::span<const LogField> fields) {
  const std::tm calendar = utc_calendar(time);
  // The remainder after flooring lies between 0 and 999999, so it fits the six digits; 26.123456
  // seconds gives 123456.
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          time - std::chrono::floor<std::chrono::seconds>(time))
                          .count();
  // tm_year counts from 1900 and tm_mon from 0, so December 2026 is held as 126 and 11.
  std::string line =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z {} {}: ", calendar.tm_year + 1900,
                  calendar.tm_mon + 1, calendar.tm_mday, calendar.tm_hour, calendar.tm_min,
                  calendar.tm_sec, micros, level_text(level), target);
  append_single_line(line, message);
  for (const LogField& field : fields) {
    line += ' ';
    line += field.name;
    line += '=';
    append_single_line(line, field.value);
  }
  line += '\n';
  return line;
}

std::string log_file_name(system_clock::time_point time) {
  const std::tm calendar = utc_calendar(time);
  return fmt::format("{}.{:04}-{:02}-{:02}", LOG_FILE_PREFIX, calendar.tm_year + 1900,
                     calendar.tm_mon + 1, calendar.tm_mday);
}

DailyLogFile::DailyLogFile(fs::path folder) : folder_(std::move(folder)) {}

DailyLogFile::~DailyLogFile() = default;

// Expects mutex_ to be held by the caller. The members change only after a successful open, so a
// failure leaves the previous file in use.
std::expected<void, base::IoError> DailyLogFile::open_day(const std::string& name) {
  const fs::path path = folder_ / name;
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, LOG_FILE_MODE));
  if (!fd.valid()) return std::unexpected(base::io_error_from_errno("open log file", path));
  fd_ = std::move(fd);
  current_name_ = name;
  return {};
}

std::expected<void, base::IoError> DailyLogFile::open(system_clock::time_point now) {
  std::lock_guard lock(mutex_);
  return open_day(log_file_name(now));
}

void DailyLogFile::write(system_clock::time_point time, std::string_view line) {
  std::lock_guard lock(mutex_);
  const std::string name = log_file_name(time);
  // failed_name_ stops a new attempt, and a new report, for every further line of a day whose file
  // could not be opened.
  if (name != current_name_ && name != failed_name_) {
    if (auto opened = open_day(name); !opened) {
      // Report once per day; keep writing into the file we have.
      failed_name_ = name;
      std::fprintf(stderr, "Lumetra logging failed: %s\n", opened.error().message.c_str());
    }
  }
  // Without a file from any earlier open there is nowhere to write, and the line is dropped.
  if (!fd_.valid()) return;
  while (!line.empty()) {
    const ssize_t written = ::write(fd_.get(), line.data(), line.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing log write
    }
    // write may accept only part of the line: if it takes 50 of 120 bytes, the loop goes on with
    // the remaining 70.
    line.remove_prefix(static_cast<size_t>(written));
  }
}

std::expected<void, std::string> init_logging(const fs::path& log_folder) {
  if (auto created = base::create_private_directories(log_folder); !created) {
    return std::unexpected(created.error().message);
  }
  // Never freed: events may still arrive from other threads while the process ends.
  auto* file = new DailyLogFile(log_folder);
  // The file is opened before it is installed, so no other thread can see a log that failed to
  // open.
  if (auto opened = file->open(system_clock::now()); !opened) {
    delete file;
    return std::unexpected(opened.error().message);
  }
  DailyLogFile* expected = nullptr;
  // The exchange succeeds only while the pointer is null, so of two racing calls one installs its
  // file and the other deletes its own.
  if (!installed_log.compare_exchange_strong(expected, file, std::memory_order_acq_rel)) {
    delete file;
    return std::unexpected(std::string("a process-wide log is already installed"));
  }
  try {
    auto logger = std::make_shared<spdlog::logger>("lumetra", std::make_shared<ForwardingSink>());
    // Lets every level through, as spdlog would otherwise drop trace and debug messages.
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
    spdlog::set_default_logger(std::move(logger));
  } catch (const std::exception& error) {
    return std::unexpected(fmt::format("connect spdlog to the log: {}", error.what()));
  }
  return {};
}

void log_event(LogLevel level, std::string_view target, std::string_view message,
               std::span<const LogField> fields) {
  // Acquire pairs with the release in init_logging, so the file object is seen fully built.
  DailyLogFile* file = installed_log.load(std::memory_order_acquire);
  if (file == nullptr) return;
  // One clock reading serves both the text and the file name, so they agree even at midnight.
  const system_clock::time_point now = system_clock::now();
  file->write(now, format_log_line(now, level, target, message, fields));
}

}  // namespace lumetra::base
