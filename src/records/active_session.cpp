/*
 * Turns a stored session row into the view sent to the UI, and that view into JSON. The start time
 * arrives as text, is parsed strictly and is subtracted from a clock reading to give the elapsed
 * seconds. The clock is passed in as a function, so a caller can fix the time. Bad input does not
 * fail the build: an unreadable start leaves zero seconds, and an unlisted error code is dropped.
 */
#include "records/active_session.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>

namespace lumetra::records {

namespace {

// A signed 64-bit decimal: at most one leading sign, then digits only. No
// blanks, no fraction; a value outside the range is no number.
std::optional<std::int64_t> parse_unix_seconds(std::string_view text) {
  // std::from_chars takes a minus but no plus, so the plus is removed here; "+-5" would otherwise
  // pass as -5.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  // Checks the digits apart from the sign, which refuses "", "-" and "++5".
  const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text that is all digits can still exceed 64 bits; from_chars reports that through ec.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Start 100 and now 160 give 60; a start in the future, 160 against 100, gives 0 instead of
// wrapping to a huge unsigned value.
std::uint64_t elapsed_since(std::int64_t start, std::int64_t now) {
  std::int64_t difference = 0;
  if (__builtin_sub_overflow(now, start, &difference)) {
    // Only a subtraction across the range's ends overflows; it saturates.
    difference = start < 0 ? std::numeric_limits<std::int64_t>::max()
                           : std::numeric_limits<std::int64_t>::min();
  }
  return difference > 0 ? static_cast<std::uint64_t>(difference) : 0;
}

bool is_known_error_code(std::string_view code) {
  return std::ranges::find(KNOWN_ERROR_CODES, code) != KNOWN_ERROR_CODES.end();
}

}  // namespace

std::int64_t system_unix_seconds() {
  // floor rounds towards the past even before 1970, where a duration_cast would round towards
  // zero.
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  return now.time_since_epoch().count();
}

ActiveSession build_active_session_view(const SessionRow& row) {
  return build_active_session_view(row, system_unix_seconds);
}

ActiveSession build_active_session_view(const SessionRow& row, const UnixSecondsClock& now) {
  ActiveSession view{.id = row.id,
                     .tracking_code = row.tracking_code,
                     .order_code = row.order_code,
                     .workstation_code = row.workstation_code,
                     .status = row.status,
                     .started_at = row.started_at,
                     .elapsed_seconds = 0,
                     .final_video_path = row.final_video_path,
                     .error_code = std::nullopt,
                     .error_message = row.error_message};
  if (const auto start = parse_unix_seconds(row.started_at)) {
    view.elapsed_seconds = elapsed_since(*start, now());
  }
  // Only the code is filtered; error_message was already copied above and stays, even when its
  // code is dropped.
  if (row.error_code && is_known_error_code(*row.error_code)) view.error_code = row.error_code;
  return view;
}

WireJson to_json_value(const ActiveSession& session) {
  WireJson out = WireJson::object();
  out["id"] = session.id;
  out["trackingCode"] = session.tracking_code;
  if (session.order_code) out["orderCode"] = *session.order_code;
  out["workstationCode"] = session.workstation_code;
  out["status"] = session.status;
  out["startedAt"] = session.started_at;
  out["elapsedSeconds"] = session.elapsed_seconds;
  if (session.final_video_path) out["finalVideoPath"] = *session.final_video_path;
  if (session.error_code) out["errorCode"] = *session.error_code;
  if (session.error_message) out["errorMessage"] = *session.error_message;
  return out;
}

}  // namespace lumetra::records
