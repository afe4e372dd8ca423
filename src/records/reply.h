#pragma once
// Turning result values into the compact JSON text of a command reply: a
// record, a list of records (an array, [] when empty), an optional record
// (null when none), a plain text, or null.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/json_write.h"

namespace lumetra::records {

// A list result or list field: the elements in order.
template <class T>
WireJson to_json_value(const std::vector<T>& items) {
  WireJson array = WireJson::array();
  for (const auto& item : items) array.push_back(to_json_value(item));
  return array;
}

// A result that may be missing (find_order, get_recording_preview): null when none.
template <class T>
WireJson to_json_value(const std::optional<T>& value) {
  return value ? to_json_value(*value) : WireJson(nullptr);
}

// An optional text or number field of a result record, written as null when absent.
template <class T>
WireJson nullable(const std::optional<T>& value) {
  return value ? WireJson(*value) : WireJson(nullptr);
}

// The compact reply text of any value that has a to_json_value.
template <class T>
WriteResult<std::string> encode_reply(const T& value) {
  return write_compact_json(to_json_value(value));
}

// The reply of a command that returns a text (build_rtsp_url, backup_database_file).
inline WriteResult<std::string> encode_text_reply(std::string_view text) {
  return write_compact_json(WireJson(std::string(text)));
}

}  // namespace lumetra::records
