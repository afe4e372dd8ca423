#include "records/json_write.h"

#include <cstdint>

namespace lumetra::records {

namespace {

// Finds the first text (key or string value) that is not UTF-8.
bool all_texts_valid(const WireJson& value) {
  if (value.is_string()) return is_valid_utf8(value.get_ref<const std::string&>());
  if (value.is_object()) {
    for (auto member = value.begin(); member != value.end(); ++member) {
      if (!is_valid_utf8(member.key()) || !all_texts_valid(member.value())) return false;
    }
  } else if (value.is_array()) {
    for (const auto& element : value) {
      if (!all_texts_valid(element)) return false;
    }
  }
  return true;
}

WriteResult<std::string> write_json(const WireJson& value, int indent) {
  if (!all_texts_valid(value)) {
    return std::unexpected(WriteError{"text contains invalid UTF-8 characters"});
  }
  try {
    return value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
  } catch (const nlohmann::ordered_json::exception& error) {
    return std::unexpected(WriteError{error.what()});
  }
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t index = 0;
  const std::size_t size = text.size();
  while (index < size) {
    const auto lead = static_cast<std::uint8_t>(text[index]);
    if (lead < 0x80) {
      ++index;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t code_point = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code_point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code_point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code_point = lead & 0x07u;
    } else {
      return false;
    }
    if (size - index < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[index + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      code_point = (code_point << 6) | (next & 0x3Fu);
    }
    const bool overlong =
        (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    if (overlong || surrogate || code_point > 0x10FFFF) return false;
    index += length;
  }
  return true;
}

WriteResult<std::string> path_to_text(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (!is_valid_utf8(text)) {
    return std::unexpected(WriteError{"path contains invalid UTF-8 characters"});
  }
  return text;
}

WriteResult<std::string> write_compact_json(const WireJson& value) {
  return write_json(value, -1);
}

WriteResult<std::string> write_pretty_json(const WireJson& value) {
  return write_json(value, 2);
}

}  // namespace lumetra::records
