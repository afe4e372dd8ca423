/*
 * Turns PHC strings into PhcHash values and back, with the unpadded Base64 both directions need.
 * Parsing splits the text at "$", fills in defaults, lets the parameter list overwrite them, then
 * decodes salt and output; the first rule that fails ends it with no value. Formatting writes one
 * fixed layout, which the parser accepts as long as salt and output are not empty. Nothing here
 * runs Argon2 or keeps state between calls.
 */
#include "application/auth/phc.h"

#include <fmt/format.h>

#include <charconv>

namespace lumetra::application {
namespace {

constexpr std::string_view BASE64_ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Used only for parameters a string leaves out. Changing one changes how such stored strings are
// read, and they would then stop verifying.
constexpr std::uint32_t DEFAULT_MEMORY_KIB = 19456;
constexpr std::uint32_t DEFAULT_ITERATIONS = 2;
constexpr std::uint32_t DEFAULT_PARALLELISM = 1;

// Gives the 6-bit value of a character, or -1 outside the alphabet; "=" also gives -1, which is
// how padding gets refused.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Plain decimal as the PHC format writes it: digits only, no sign, no
// leading zero, within 32 bits.
std::optional<std::uint32_t> parse_decimal(std::string_view text) {
  // "0" passes but "02" does not, so each number has a single spelling.
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports a range error above 4294967295, so "4294967296" is refused rather than
  // wrapped.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Empty pieces are kept: "$a$$b" gives "", "a", "", "b", and an empty text gives one empty piece.
// The views point into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t next = text.find(separator, start);
    if (next == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, next - start));
    start = next + 1;
  }
}

std::optional<Argon2Variant> parse_variant(std::string_view id) {
  if (id == "argon2id") return Argon2Variant::Argon2id;
  if (id == "argon2i") return Argon2Variant::Argon2i;
  if (id == "argon2d") return Argon2Variant::Argon2d;
  return std::nullopt;
}

std::string_view variant_id(Argon2Variant variant) {
  switch (variant) {
    case Argon2Variant::Argon2d:
      return "argon2d";
    case Argon2Variant::Argon2i:
      return "argon2i";
    case Argon2Variant::Argon2id:
      return "argon2id";
  }
  return "argon2id";
}

// Takes the pairs in whatever order they come and leaves fields that are not named at the value
// the caller set. On failure some fields may already be overwritten, so the hash must then be
// dropped. An empty list fails too, as its single empty piece has no "=".
bool parse_parameters(std::string_view text, PhcHash& hash) {
  bool seen_m = false, seen_t = false, seen_p = false;
  for (std::string_view pair : split(text, ',')) {
    std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return false;
    std::string_view name = pair.substr(0, equals);
    auto value = parse_decimal(pair.substr(equals + 1));
    if (!value) return false;
    bool* seen = nullptr;
    std::uint32_t* field = nullptr;
    if (name == "m") {
      seen = &seen_m;
      field = &hash.memory_kib;
    } else if (name == "t") {
      seen = &seen_t;
      field = &hash.iterations;
    } else if (name == "p") {
      seen = &seen_p;
      field = &hash.parallelism;
    } else {
      return false;
    }
    if (*seen) return false;
    *seen = true;
    *field = *value;
  }
  return true;
}

}  // namespace

std::string encode_base64_unpadded(const std::uint8_t* data, std::size_t size) {
  std::string out;
  // Four characters per three bytes, rounded up: 16 bytes need 22 characters, 32 bytes need 43.
  out.reserve((size * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    std::uint32_t n =
        (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out.push_back(BASE64_ALPHABET[(n >> 18) & 63]);
    out.push_back(BASE64_ALPHABET[(n >> 12) & 63]);
    out.push_back(BASE64_ALPHABET[(n >> 6) & 63]);
    out.push_back(BASE64_ALPHABET[n & 63]);
  }
  std::size_t rest = size - i;
  // One leftover byte needs two characters and two leftover bytes need three; the unused low bits
  // are zero, as the decoder demands.
  if (rest == 1) {
    std::uint32_t n = std::uint32_t{data[i]} << 16;
    out.push_back(BASE64_ALPHABET[(n >> 18) & 63]);
    out.push_back(BASE64_ALPHABET[(n >> 12) & 63]);
  } else if (rest == 2) {
    std::uint32_t n = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    out.push_back(BASE64_ALPHABET[(n >> 18) & 63]);
    out.push_back(BASE64_ALPHABET[(n >> 12) & 63]);
    out.push_back(BASE64_ALPHABET[(n >> 6) & 63]);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> decode_base64_unpadded(std::string_view text) {
  // A single character left after full groups of four carries 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (char c : text) {
    int value = base64_value(c);
    if (value < 0) return std::nullopt;
    // Older bits fall off the top of the 32-bit value harmlessly, since only the lowest bit_count
    // bits are still waiting. "TWE" yields the bytes 0x4D and 0x61 with two zero bits left; "TWF"
    // leaves 01 and is refused.
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      out.push_back(static_cast<std::uint8_t>((bits >> bit_count) & 0xFF));
    }
  }
  // Leftover bits must be zero, else two texts would decode to one value.
  if ((bits & ((1u << bit_count) - 1)) != 0) return std::nullopt;
  return out;
}

std::optional<PhcHash> parse_phc_hash(std::string_view text) {
  std::vector<std::string_view> fields = split(text, '$');
  // "" / id / [v=..] / params / salt / output
  if (fields.size() != 5 && fields.size() != 6) return std::nullopt;
  // The text must begin with "$", which makes the first piece empty.
  if (!fields[0].empty()) return std::nullopt;

  PhcHash hash;
  auto variant = parse_variant(fields[1]);
  if (!variant) return std::nullopt;
  hash.variant = *variant;

  // Index of the parameter field: 2 without a version field, 3 with one. Salt and output follow
  // it.
  std::size_t next = 2;
  hash.version = 0x13;
  if (fields.size() == 6) {
    std::string_view version_field = fields[2];
    if (!version_field.starts_with("v=")) return std::nullopt;
    auto version = parse_decimal(version_field.substr(2));
    if (!version || (*version != 0x13 && *version != 0x10)) return std::nullopt;
    hash.version = *version;
    next = 3;
  }

  // Must be set before parse_parameters, which writes only the fields the text names.
  hash.memory_kib = DEFAULT_MEMORY_KIB;
  hash.iterations = DEFAULT_ITERATIONS;
  hash.parallelism = DEFAULT_PARALLELISM;
  if (!parse_parameters(fields[next], hash)) return std::nullopt;

  auto salt = decode_base64_unpadded(fields[next + 1]);
  auto output = decode_base64_unpadded(fields[next + 2]);
  // An empty field decodes successfully to no bytes, so emptiness needs its own check.
  if (!salt || !output || salt->empty() || output->empty()) return std::nullopt;
  hash.salt = std::move(*salt);
  hash.output = std::move(*output);
  return hash;
}

std::string format_phc_hash(const PhcHash& hash) {
  return fmt::format("${}$v={}$m={},t={},p={}${}${}", variant_id(hash.variant), hash.version,
                     hash.memory_kib, hash.iterations, hash.parallelism,
                     encode_base64_unpadded(hash.salt.data(), hash.salt.size()),
                     encode_base64_unpadded(hash.output.data(), hash.output.size()));
}

}  // namespace lumetra::application
