/*
 * Turns parsed JSON values into typed C++ values and words the failures. A reader tests the kind
 * of the value first; on a mismatch it returns invalid_type, which has describe_json_value name
 * what was found. The integer readers share one template that tells a wrong kind from a number out
 * of range. No state is kept between calls, and the first failure is handed back as a ReadError
 * instead of being thrown.
 */
#include "records/json_read.h"

#include <fmt/core.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace lumetra::records {

namespace {

// The shortest digits that read back to the same number, written out in plain
// decimal (no exponent) and always with a decimal point: 720.0, 0.0000001.
std::string describe_float(double number) {
  // NaN and the infinities must leave here: their text has no exponent, and std::stoi below would
  // throw on it.
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number < 0 ? "-inf" : "inf";

  char buffer[64];
  // Without a precision argument to_chars gives the shortest digits that round-trip. The
  // scientific form has one digit before the point, so 720.0 becomes "7.2e+02", which splits
  // easily into digits and exponent.
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  std::string scientific(buffer, ec == std::errc{} ? end : buffer);

  // The sign is taken off so that it is not counted as a digit, and put back at the end; negative
  // zero therefore comes out as -0.0.
  const bool negative = !scientific.empty() && scientific.front() == '-';
  if (negative) scientific.erase(0, 1);
  const auto exponent_at = scientific.find('e');
  // std::stoi accepts the sign and the leading zeros: "+02" gives 2 and "-07" gives -7.
  const int exponent = std::stoi(scientific.substr(exponent_at + 1));
  std::string digits;
  for (const char c : scientific.substr(0, exponent_at)) {
    if (c != '.') digits.push_back(c);
  }

  // The decimal point stands after `point` digits of `digits`.
  const long point = static_cast<long>(exponent) + 1;
  const long count = static_cast<long>(digits.size());
  std::string plain;
  if (point <= 0) {
    // 1e-07 has digits "1" and point -6, so six zeros go in between and the result is 0.0000001.
    plain = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= count) {
    // 7.2e+02 has digits "72" and point 3, so one zero is added: 720.0. Equality belongs here too:
    // 5e+00 has one digit and point 1, and the last branch would leave "5." with nothing after the
    // point.
    plain = digits + std::string(static_cast<std::size_t>(point - count), '0') + ".0";
  } else {
    // 1.25e+01 has digits "125" and point 2, which gives 12.5.
    plain = digits.substr(0, static_cast<std::size_t>(point)) + "." +
            digits.substr(static_cast<std::size_t>(point));
  }
  return negative ? "-" + plain : plain;
}

// Escapes just the quote and the backslash; other bytes, line breaks included, go into the message
// unchanged.
std::string quote_for_message(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

// The unsigned test must come first, because is_number_integer is also true for unsigned numbers:
// 18446744073709551615 fetched as a signed 64-bit value would turn into -1. For u16, 70000 is an
// invalid value, while 5.0 is an invalid type, since a float is refused even when it is whole.
template <class Int>
ReadResult<Int> read_integer(const nlohmann::json& value, std::string_view type_name) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (std::in_range<Int>(number)) return static_cast<Int>(number);
    return std::unexpected(invalid_value(value, type_name));
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    // std::in_range compares by mathematical value, so -1 is out of range for an unsigned Int
    // instead of wrapping to a large number.
    if (std::in_range<Int>(number)) return static_cast<Int>(number);
    return std::unexpected(invalid_value(value, type_name));
  }
  return std::unexpected(invalid_type(value, type_name));
}

}  // namespace

ReadResult<nlohmann::json> parse_json_text(std::string_view text) {
  // The parser would skip a byte-order mark silently; a document that starts
  // with one is not plain JSON and is refused.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return std::unexpected(ReadError{"expected value at line 1 column 1 (byte-order mark)"});
  }
  try {
    // The last three arguments mean no callback, exceptions on and comments refused; the catch
    // below depends on the exceptions.
    return nlohmann::json::parse(text.begin(), text.end(), nullptr, true, false);
  } catch (const nlohmann::json::exception& error) {
    std::string message = error.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (const auto tag_end = message.find("] ");
        message.starts_with("[") && tag_end != std::string::npos) {
      message.erase(0, tag_end + 2);
    }
    return std::unexpected(ReadError{std::move(message)});
  }
}

// Scalars are named with their value, arrays and objects by kind alone, so a large container does
// not swell the message. A string is quoted in full.
std::string describe_json_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case nlohmann::json::value_t::number_float:
      return fmt::format("floating point `{}`", describe_float(value.get<double>()));
    case nlohmann::json::value_t::string:
      return "string " + quote_for_message(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    case nlohmann::json::value_t::binary:
      return "byte array";
    case nlohmann::json::value_t::discarded:
      break;
  }
  // Reached by a discarded value, the one kind that breaks out of the switch.
  return "unit value";
}

// For a value of the wrong JSON kind; a number of the right kind that does not fit goes to
// invalid_value.
ReadError invalid_type(const nlohmann::json& found, std::string_view expected) {
  return {fmt::format("invalid type: {}, expected {}", describe_json_value(found), expected)};
}

ReadError invalid_value(const nlohmann::json& found, std::string_view expected) {
  return {fmt::format("invalid value: {}, expected {}", describe_json_value(found), expected)};
}

ReadError invalid_length(std::size_t length, std::string_view expected) {
  return {fmt::format("invalid length {}, expected {}", length, expected)};
}

ReadError missing_field(std::string_view key) {
  return {fmt::format("missing field `{}`", key)};
}

// The expected text is inserted as given, so the caller words the list of choices.
ReadError unknown_variant(std::string_view variant, std::string_view expected) {
  return {fmt::format("unknown variant `{}`, expected {}", variant, expected)};
}

ReadResult<bool> read_bool(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>();
  return std::unexpected(invalid_type(value, "a boolean"));
}

ReadResult<std::string> read_string(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  return std::unexpected(invalid_type(value, "a string"));
}

// An empty string is a present text, not none; only null gives none.
ReadResult<std::optional<std::string>> read_optional_string(const nlohmann::json& value) {
  if (value.is_null()) return std::optional<std::string>{};
  if (value.is_string()) return std::optional<std::string>{value.get<std::string>()};
  return std::unexpected(invalid_type(value, "a string"));
}

// Builds the path from the text alone, without looking at the file system; an empty string gives
// an empty path.
ReadResult<std::filesystem::path> read_path(const nlohmann::json& value) {
  if (value.is_string()) return std::filesystem::path(value.get_ref<const std::string&>());
  return std::unexpected(invalid_type(value, "path string"));
}

ReadResult<std::uint16_t> read_u16(const nlohmann::json& value) {
  return read_integer<std::uint16_t>(value, "u16");
}

ReadResult<std::uint32_t> read_u32(const nlohmann::json& value) {
  return read_integer<std::uint32_t>(value, "u32");
}

ReadResult<std::uint64_t> read_u64(const nlohmann::json& value) {
  return read_integer<std::uint64_t>(value, "u64");
}

ReadResult<std::int64_t> read_i64(const nlohmann::json& value) {
  return read_integer<std::int64_t>(value, "i64");
}

ReadResult<std::optional<std::uint32_t>> read_optional_u32(const nlohmann::json& value) {
  if (value.is_null()) return std::optional<std::uint32_t>{};
  auto number = read_u32(value);
  // The error is moved into a new std::unexpected because the two result types differ; its text
  // stays that of read_u32.
  if (!number) return std::unexpected(std::move(number).error());
  return std::optional<std::uint32_t>{*number};
}

}  // namespace lumetra::records
