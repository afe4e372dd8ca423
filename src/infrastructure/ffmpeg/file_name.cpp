/*
 * Turns any text into one usable file name in steps that build on each other: forbidden bytes
 * become "_", trailing full stops and blanks are cut, and a result that is then empty or a device
 * name is patched with "_".
 */
#include "infrastructure/ffmpeg/file_name.h"

#include <algorithm>
#include <array>

namespace lumetra::ffmpeg {
namespace {

bool is_forbidden(char c) {
  // A plain char may be signed, and UTF-8 bytes from 0x80 up would then count as below 0x20 and be
  // replaced.
  const unsigned char byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7F) return true;
  switch (c) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_reserved_device_name(std::string_view stem) {
  std::string upper(stem);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  static constexpr std::array<std::string_view, 4> plain{"CON", "PRN", "AUX", "NUL"};
  if (std::ranges::find(plain, upper) != plain.end()) return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

std::string sanitize_file_component(std::string_view text) {
  // Every character replaced is ASCII, so working on bytes keeps UTF-8 intact.
  std::string name(text);
  std::ranges::replace_if(name, is_forbidden, '_');
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name.empty()) return "_";
  // Windows reserves a device name whatever extension follows, so only the text before the first
  // full stop is compared: "con.txt" has the stem "con" and becomes "_con.txt".
  const std::string_view stem = std::string_view(name).substr(0, name.find('.'));
  if (is_reserved_device_name(stem)) return "_" + name;
  return name;
}

}  // namespace lumetra::ffmpeg
