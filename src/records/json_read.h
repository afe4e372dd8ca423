#pragma once
// Typed reading of JSON values. Every record that comes from outside (the
// settings file, every command argument) is read through these functions, so
// a failure always has one of the same few texts, without position or path.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::records {

// One reading failure: a single text, for example "missing field `fps`".
struct ReadError {
  std::string message;
  friend bool operator==(const ReadError&, const ReadError&) = default;
};

// The value read, or the first failure met.
template <class T>
using ReadResult = std::expected<T, ReadError>;

// Parses one JSON document; refuses a byte-order mark and anything but whitespace after the value.
ReadResult<nlohmann::json> parse_json_text(std::string_view text);

// How a failure names the value it found: "null", "integer `5`", "string \"x\"", "map", ...
std::string describe_json_value(const nlohmann::json& value);

// "invalid type: <found>, expected <expected>".
ReadError invalid_type(const nlohmann::json& found, std::string_view expected);
// "invalid value: <found>, expected <expected>".
ReadError invalid_value(const nlohmann::json& found, std::string_view expected);
// "invalid length <length>, expected <expected>".
ReadError invalid_length(std::size_t length, std::string_view expected);
// "missing field `<key>`".
ReadError missing_field(std::string_view key);
// "unknown variant `<variant>`, expected <expected>".
ReadError unknown_variant(std::string_view variant, std::string_view expected);

// JSON true or false.
ReadResult<bool> read_bool(const nlohmann::json& value);
// Any JSON string, held unchanged.
ReadResult<std::string> read_string(const nlohmann::json& value);
// Null gives none, a string gives the text.
ReadResult<std::optional<std::string>> read_optional_string(const nlohmann::json& value);
// A JSON string taken as a path, unchanged.
ReadResult<std::filesystem::path> read_path(const nlohmann::json& value);
// A JSON integer from 0 to 65535.
ReadResult<std::uint16_t> read_u16(const nlohmann::json& value);
// A JSON integer from 0 to 4294967295.
ReadResult<std::uint32_t> read_u32(const nlohmann::json& value);
// A JSON integer from 0 to 18446744073709551615.
ReadResult<std::uint64_t> read_u64(const nlohmann::json& value);
// A JSON integer in the signed 64-bit range.
ReadResult<std::int64_t> read_i64(const nlohmann::json& value);
// Null gives none, anything else is read as an unsigned 32-bit integer.
ReadResult<std::optional<std::uint32_t>> read_optional_u32(const nlohmann::json& value);

// A JSON array whose elements are read in order by read_element.
template <class ReadElement>
auto read_list(const nlohmann::json& value, ReadElement read_element) -> ReadResult<
    std::vector<typename std::invoke_result_t<ReadElement, const nlohmann::json&>::value_type>> {
  using Element = typename std::invoke_result_t<ReadElement, const nlohmann::json&>::value_type;
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<Element> items;
  items.reserve(value.size());
  for (const auto& element : value) {
    auto item = read_element(element);
    if (!item) return std::unexpected(std::move(item).error());
    items.push_back(std::move(*item));
  }
  return items;
}

}  // namespace lumetra::records
