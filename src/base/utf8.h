#pragma once
// UTF-8 as every layer reads and writes it: whether bytes are well-formed, the
// character at a position, lossy decoding for display, cutting without
// splitting a character, and encoding a character.
//
// Well-formed means what the Unicode standard allows: no overlong forms, no
// surrogates (U+D800..U+DFFF), nothing past U+10FFFF, no cut sequence.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumetra::base {

inline constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";  // U+FFFD

// True when every byte of `text` belongs to a well-formed sequence.
bool is_valid_utf8(std::string_view text);

struct Utf8Char {
  char32_t code_point = 0;
  std::size_t length = 0;  // bytes, 1 to 4
};

// The character that `text` starts with, when it starts with a well-formed sequence.
std::optional<Utf8Char> decode_utf8_char(std::string_view text);

// Well-formed sequences kept as they are; each maximal ill-formed part (the
// longest start of a sequence that could still have become well-formed, else
// a single byte) becomes one U+FFFD. For bytes from outside (a child's output,
// a path) that must be shown as text.
std::string decode_utf8_lossy(std::string_view bytes);

// The characters of the text; each byte that does not start a well-formed
// sequence becomes U+FFFD, one per byte.
std::u32string code_points(std::string_view text);

// The longest start of the text that has at most `max_bytes` bytes and does
// not end inside a UTF-8 sequence, so that a cut name stays valid text.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t c);

}  // namespace lumetra::base
