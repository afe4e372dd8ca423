/*
 * Trims Unicode white space by decoding one UTF-8 character at a time from either end, then
 * changes ASCII case on an owned copy of what is left.
 */
#include "base/text.h"

#include "base/utf8.h"

namespace lumetra::base {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const auto c = decode_utf8_char(text);
    if (!c || !is_white_space(c->code_point)) break;
    text.remove_prefix(c->length);
  }
  while (!text.empty()) {
    // Step back over continuation bytes to the start of the last character.
    std::size_t start = text.size() - 1;
    // At most three steps back, since a UTF-8 character has at most four bytes: for text ending in
    // E3 80 80 (U+3000), start moves from the last 80 to the E3.
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const auto c = decode_utf8_char(text.substr(start));
    // The length must reach the end of the text. For a space followed by a stray 80, the decoder
    // reports one byte where two would be cut, so trimming stops.
    if (!c || c->length != text.size() - start || !is_white_space(c->code_point)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::string trim_and_ascii_upper(std::string_view text) {
  std::string out(trim_white_space(text));
  for (char& c : out) {
    // Bytes of multi-byte characters lie outside a..z, so they pass through untouched.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string trim_and_ascii_lower(std::string_view text) {
  std::string out(trim_white_space(text));
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace lumetra::base
