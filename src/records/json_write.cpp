/*
 * Serialises ordered JSON values after walking the whole tree to check its keys and strings. Both
 * public writers go through write_json and differ only in the indent, while path_to_text applies
 * the same UTF-8 check to a path.
 */
#include "records/json_write.h"

#include "base/utf8.h"

namespace lumetra::records {

namespace {

// Finds the first text (key or string value) that is not UTF-8.
bool all_texts_valid(const WireJson& value) {
  if (value.is_string()) return base::is_valid_utf8(value.get_ref<const std::string&>());
  if (value.is_object()) {
    for (auto member = value.begin(); member != value.end(); ++member) {
      if (!base::is_valid_utf8(member.key()) || !all_texts_valid(member.value())) return false;
    }
  } else if (value.is_array()) {
    for (const auto& element : value) {
      if (!all_texts_valid(element)) return false;
    }
  }
  // Numbers, booleans, null and empty containers hold no text to test, so they pass.
  return true;
}

WriteResult<std::string> write_json(const WireJson& value, int indent) {
  if (!all_texts_valid(value)) {
    return std::unexpected(WriteError{"text contains invalid UTF-8 characters"});
  }
  try {
    // The false leaves non-ASCII characters unescaped, and the strict handler throws on bad UTF-8
    // instead of replacing it.
    return value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
  } catch (const nlohmann::ordered_json::exception& error) {
    return std::unexpected(WriteError{error.what()});
  }
}

}  // namespace

WriteResult<std::string> path_to_text(const std::filesystem::path& path) {
  // Binding to std::string needs a platform with narrow native paths, such as Linux.
  const std::string& text = path.native();
  if (!base::is_valid_utf8(text)) {
    return std::unexpected(WriteError{"path contains invalid UTF-8 characters"});
  }
  return text;
}

WriteResult<std::string> write_compact_json(const WireJson& value) {
  // A negative indent makes dump write everything on one line.
  return write_json(value, -1);
}

WriteResult<std::string> write_pretty_json(const WireJson& value) {
  return write_json(value, 2);
}

}  // namespace lumetra::records
