#pragma once
// Writing JSON text: compact for command replies and events, indented by two
// spaces for files. Every text is checked to be UTF-8 before it is written.

#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace lumetra::records {

// A JSON value whose members keep the order in which they were added.
using WireJson = nlohmann::ordered_json;

// A text that cannot be written as JSON.
struct WriteError {
  std::string message;
  friend bool operator==(const WriteError&, const WriteError&) = default;
};

template <class T>
using WriteResult = std::expected<T, WriteError>;

// A path as JSON text; "path contains invalid UTF-8 characters" when it is not UTF-8.
WriteResult<std::string> path_to_text(const std::filesystem::path& path);

// No whitespace at all; the standard escapes (\" \\ \b \f \n \r \t, \u00xx for other controls).
WriteResult<std::string> write_compact_json(const WireJson& value);

// Every member and element on its own line, two spaces per level, no final newline.
WriteResult<std::string> write_pretty_json(const WireJson& value);

}  // namespace lumetra::records
