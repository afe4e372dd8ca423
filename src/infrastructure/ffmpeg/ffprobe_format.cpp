/*
 * Reads the duration and size from the "format" object of an ffprobe JSON report. Both entry
 * points take the two values as text from read_format(), convert them with strict whole-text
 * parsers and require them to be positive. One returns the values with the duration in
 * milliseconds, the other only says whether they are acceptable, and the two differ slightly in
 * the range of sizes and in how they treat a not-a-number duration.
 */
#include "infrastructure/ffmpeg/ffprobe_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/expected.h"

namespace lumetra::ffmpeg {
namespace {

using nlohmann::json;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Only `a` is lowered, so `b` must be given in lower case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// The whole text as a decimal number: optional sign, fraction and exponent,
// or inf, infinity or nan in any letter case. No blanks, no hexadecimal.
std::expected<double, std::string> parse_decimal(std::string_view text) {
  const std::string error = "invalid decimal number";
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_ascii_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // The sign is already gone, so this refuses a second one, as in "+-5", which from_chars would
  // otherwise read as -5. It also keeps from_chars from accepting its own longer forms of nan.
  if (body.empty() || !(is_digit(body.front()) || body.front() == '.')) return base::fail(error);

  double value = 0;
  const auto [end, ec] =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  // Checked before the range error, because from_chars still reports where the number ended:
  // "12abc" and "1e999x" both fail here, while "1e999" goes on to become infinity.
  if (end != body.data() + body.size()) return base::fail(error);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: the nearest value, as strtod gives it.
    value = std::strtod(std::string(body).c_str(), nullptr);
  } else if (ec != std::errc()) {
    return base::fail(error);
  }
  return negative ? -value : value;
}

template <class Integer>
std::expected<Integer, std::string> parse_integer(std::string_view text) {
  const std::string error = "invalid integer";
  std::string_view body = text;
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);
  // from_chars takes no plus sign, so it was stripped above; the two pointers are equal only if
  // nothing was stripped. A minus is therefore allowed in "-5" for a signed type, but not in "+-5"
  // and not for an unsigned type.
  const bool negative_allowed =
      std::numeric_limits<Integer>::is_signed && body.data() == text.data();
  const size_t digits_at = negative_allowed && !body.empty() && body.front() == '-' ? 1 : 0;
  if (body.size() <= digits_at || !is_digit(body[digits_at])) return base::fail(error);
  Integer value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // Covers overflow as well as trailing characters; unlike the decimal parser, a value that does
  // not fit is an error.
  if (ec != std::errc() || end != body.data() + body.size()) return base::fail(error);
  return value;
}

// Clamps because converting a double outside the int64 range is undefined. The fraction is cut
// off, not rounded: 1.2345 s gives 1234 ms, and 0.0004 s gives 0.
int64_t saturating_milliseconds(double seconds) {
  if (std::isnan(seconds)) return 0;
  const double ms = seconds * 1000.0;
  // 2^63 is exact as a double while the largest int64 is not, hence the comparison with >= and the
  // separate maximum.
  constexpr double limit = 9223372036854775808.0;  // 2^63
  if (ms >= limit) return std::numeric_limits<int64_t>::max();
  if (ms <= -limit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(ms);
}

struct FormatTexts {
  std::string duration;
  std::string size;
};

std::expected<FormatTexts, std::string> read_format(std::string_view report) {
  json document;
  try {
    document = json::parse(report);
  } catch (const json::exception& e) {
    return base::fail(std::string(e.what()));
  }
  if (!document.is_object() || !document.contains("format")) {
    return base::fail(std::string("missing format"));
  }
  const json& format = document["format"];
  const auto text_member = [&](const char* key) -> const json* {
    if (!format.is_object()) return nullptr;
    const auto it = format.find(key);
    // The values must be JSON strings: "12.5" in quotes is read, while a bare 12.5 is reported as
    // missing.
    if (it == format.end() || !it->is_string()) return nullptr;
    return &*it;
  };
  const json* duration = text_member("duration");
  if (duration == nullptr) return base::fail(std::string("missing duration"));
  // The duration is checked as a number before the size is looked for.
  LUMETRA_TRY_VOID(parse_decimal(duration->get_ref<const std::string&>()));
  const json* size = text_member("size");
  if (size == nullptr) return base::fail(std::string("missing size"));
  return FormatTexts{duration->get<std::string>(), size->get<std::string>()};
}

}  // namespace

std::expected<MediaInfo, std::string> parse_ffprobe_format(std::string_view report) {
  LUMETRA_TRY(FormatTexts texts, read_format(report));
  LUMETRA_TRY(double duration, parse_decimal(texts.duration));
  LUMETRA_TRY(int64_t size, parse_integer<int64_t>(texts.size));
  // A not-a-number duration passes here and reads as 0 ms below.
  if (duration <= 0 || size <= 0) return base::fail(std::string("invalid ffprobe metadata"));
  return MediaInfo{saturating_milliseconds(duration), size};
}

std::expected<void, std::string> ffprobe_format_ok(std::string_view report) {
  LUMETRA_TRY(FormatTexts texts, read_format(report));
  LUMETRA_TRY(double duration, parse_decimal(texts.duration));
  // Read as unsigned, so sizes above the int64 maximum pass here although parse_ffprobe_format()
  // rejects them.
  LUMETRA_TRY(uint64_t size, parse_integer<uint64_t>(texts.size));
  // Written as a negated comparison so that a not-a-number duration, for which every comparison is
  // false, is refused.
  if (!(duration > 0) || size == 0) return base::fail(std::string("invalid ffprobe metadata"));
  return {};
}

}  // namespace lumetra::ffmpeg
