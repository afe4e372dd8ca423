#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace lumetra::base {
namespace {

// What a lead byte announces: the length of its sequence and the range its
// second byte must fall in (which rules out overlong forms, surrogates and
// values past U+10FFFF); later bytes are 0x80..0xBF. Length 0: not a lead byte.
struct Lead {
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

constexpr Lead lead_of(unsigned char c) {
  if (c < 0x80) return {1};
  if (c >= 0xC2 && c <= 0xDF) return {2};
  if (c == 0xE0) return {3, 0xA0, 0xBF};
  if (c == 0xED) return {3, 0x80, 0x9F};
  if (c >= 0xE1 && c <= 0xEF) return {3};
  if (c == 0xF0) return {4, 0x90, 0xBF};
  if (c >= 0xF1 && c <= 0xF3) return {4};
  if (c == 0xF4) return {4, 0x80, 0x8F};
  return {};
}

// How many bytes at the start of a non-empty `text` are a well-formed sequence
// or the start of one; `complete` when they are the whole sequence.
struct Prefix {
  std::size_t bytes = 0;
  bool complete = false;
};

Prefix well_formed_prefix(std::string_view text) {
  const Lead lead = lead_of(static_cast<unsigned char>(text[0]));
  if (lead.length == 0) return {};
  std::size_t n = 1;
  for (; n < lead.length && n < text.size(); ++n) {
    const auto byte = static_cast<unsigned char>(text[n]);
    const unsigned char low = n == 1 ? lead.low : 0x80;
    const unsigned char high = n == 1 ? lead.high : 0xBF;
    if (byte < low || byte > high) break;
  }
  return {n, n == lead.length};
}

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    // Plain ASCII eight bytes at a time: most text is.
    while (text.size() - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + at, 8);
      if (word & 0x8080808080808080ull) break;
      at += 8;
    }
    if (at == text.size()) break;
    const Prefix prefix = well_formed_prefix(text.substr(at));
    if (!prefix.complete) return false;
    at += prefix.bytes;
  }
  return true;
}

std::optional<Utf8Char> decode_utf8_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const Prefix prefix = well_formed_prefix(text);
  if (!prefix.complete) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  static constexpr unsigned char LEAD_BITS[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t c = lead & LEAD_BITS[prefix.bytes];
  for (std::size_t i = 1; i < prefix.bytes; ++i) {
    c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  return Utf8Char{c, prefix.bytes};
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const Prefix prefix = well_formed_prefix(bytes);
    if (prefix.complete) {
      out.append(bytes.substr(0, prefix.bytes));
    } else {
      out.append(REPLACEMENT_CHARACTER);
    }
    bytes.remove_prefix(prefix.bytes == 0 ? 1 : prefix.bytes);
  }
  return out;
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  while (!text.empty()) {
    const auto c = decode_utf8_char(text);
    out += c ? c->code_point : U'\uFFFD';
    text.remove_prefix(c ? c->length : 1);
  }
  return out;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  // A continuation byte at the cut means the cut falls inside a character.
  while (end > 0 && is_continuation(static_cast<unsigned char>(text[end]))) --end;
  return text.substr(0, end);
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace lumetra::base
