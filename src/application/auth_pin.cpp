/*
 * Trims and normalizes employee codes, checks the PIN rule, and hashes and verifies PINs with
 * Argon2. Trimming works on UTF-8 text: it decodes one character at a time from either end and
 * stops at the first that is not white space or is malformed. Hashing and verification both go
 * through that trimming, so they see the same bytes for the same PIN. The stored PHC string
 * carries the salt and costs from one to the other.
 */
#include "application/auth_pin.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "application/auth_phc.h"

namespace lumetra::application {
namespace {

// These apply to new hashes; verify_pin takes its costs and lengths from the stored string, so
// older hashes stay usable when these change.
constexpr std::uint32_t HASH_MEMORY_KIB = 19456;
constexpr std::uint32_t HASH_ITERATIONS = 2;
constexpr std::uint32_t HASH_PARALLELISM = 1;
constexpr std::size_t HASH_OUTPUT_BYTES = 32;
constexpr std::size_t HASH_SALT_BYTES = 16;
constexpr std::size_t MIN_PIN_BYTES = 4;
constexpr std::size_t MAX_PIN_BYTES = 32;

// The code points with the Unicode White_Space property, beyond ASCII for example U+00A0 and
// U+3000.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Decodes the UTF-8 sequence that starts at text[0] and fills exactly `text`;
// nothing for a malformed sequence (which is then simply not white space).
std::optional<char32_t> decode_exact(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto lead = static_cast<unsigned char>(text[0]);
  // The high bits of the lead byte give the length; 0 marks a byte that cannot start a sequence,
  // such as a lone continuation byte.
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  if (length == 0 || length != text.size()) return std::nullopt;
  // Keeps the payload bits of the lead byte; each further byte adds six. For E3 80 80 this starts
  // at 3, then becomes 0xC0 and finally 0x3000, the ideographic space.
  char32_t c = length == 1   ? lead
               : length == 2 ? lead & 0x1F
               : length == 3 ? lead & 0x0F
                             : lead & 0x07;
  for (std::size_t i = 1; i < length; ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (!is_continuation(byte)) return std::nullopt;
    c = (c << 6) | (byte & 0x3F);
  }
  // An overlong form is not the character it seems to spell.
  constexpr char32_t MIN_FOR_LENGTH[] = {0, 0, 0x80, 0x800, 0x10000};
  // C0 A0 would give 0x20 here, but two-byte forms start at 0x80, so it does not count as a space.
  if (c < MIN_FOR_LENGTH[length]) return std::nullopt;
  return c;
}

// Gives 1 for an invalid lead byte, so that the caller hands that single byte to decode_exact,
// which refuses it and ends the trimming.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

argon2_type to_argon2_type(Argon2Variant variant) {
  switch (variant) {
    case Argon2Variant::Argon2d:
      return Argon2_d;
    case Argon2Variant::Argon2i:
      return Argon2_i;
    case Argon2Variant::Argon2id:
      return Argon2_id;
  }
  return Argon2_id;
}

// Loops because getrandom can deliver less than requested or stop on a signal; any other error
// gives up.
bool fill_random(std::uint8_t* data, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t got = getrandom(data + filled, size - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

// Returns a view into the caller's text, so that text must stay alive as long as the result is
// used. Text made only of white space becomes empty in the first loop.
std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    std::size_t length = sequence_length(static_cast<unsigned char>(text.front()));
    // A sequence cut off by the end of the text is not white space and stays.
    if (length > text.size()) break;
    auto c = decode_exact(text.substr(0, length));
    if (!c || !is_white_space(*c)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // Walks back over continuation bytes to the start of the last character, at most four bytes in
    // all. For "1234" followed by E3 80 80 it lands on E3 and three bytes are removed. A space
    // followed by a stray 0x80 is refused by decode_exact, because the space does not fill both
    // bytes.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           is_continuation(static_cast<unsigned char>(text[start]))) {
      --start;
    }
    auto c = decode_exact(text.substr(start));
    if (!c || !is_white_space(*c)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::string normalize_employee_code(std::string_view code) {
  std::string normal(trim_white_space(code));
  for (char& c : normal) {
    // Bytes of multi-byte characters lie outside a-z, so working byte by byte leaves them intact:
    // " ab-1 " becomes "AB-1".
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return normal;
}

std::expected<void, AuthError> validate_pin(std::string_view pin) {
  std::string_view trimmed = trim_white_space(pin);
  if (trimmed.size() < MIN_PIN_BYTES || trimmed.size() > MAX_PIN_BYTES) {
    return std::unexpected(AuthError::ValidationFailed);
  }
  for (char c : trimmed) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum) return std::unexpected(AuthError::ValidationFailed);
  }
  return {};
}

std::expected<std::string, AuthError> hash_pin(std::string_view pin) {
  PhcHash hash;
  hash.variant = Argon2Variant::Argon2id;
  hash.version = ARGON2_VERSION_13;
  hash.memory_kib = HASH_MEMORY_KIB;
  hash.iterations = HASH_ITERATIONS;
  hash.parallelism = HASH_PARALLELISM;
  hash.salt.resize(HASH_SALT_BYTES);
  // Without a full random salt no hash is made.
  if (!fill_random(hash.salt.data(), hash.salt.size())) return std::unexpected(AuthError::Storage);

  std::string_view trimmed = trim_white_space(pin);
  hash.output.resize(HASH_OUTPUT_BYTES);
  int status = argon2_hash(hash.iterations, hash.memory_kib, hash.parallelism, trimmed.data(),
                           trimmed.size(), hash.salt.data(), hash.salt.size(), hash.output.data(),
                           hash.output.size(), nullptr, 0, Argon2_id, hash.version);
  if (status != ARGON2_OK) return std::unexpected(AuthError::Storage);
  return format_phc_hash(hash);
}

bool verify_pin(std::string_view pin, std::string_view stored) {
  auto hash = parse_phc_hash(stored);
  if (!hash) return false;
  std::string_view trimmed = trim_white_space(pin);
  // The output length is an input to Argon2, so it has to equal the stored one.
  std::vector<std::uint8_t> computed(hash->output.size());
  int status =
      argon2_hash(hash->iterations, hash->memory_kib, hash->parallelism, trimmed.data(),
                  trimmed.size(), hash->salt.data(), hash->salt.size(), computed.data(),
                  computed.size(), nullptr, 0, to_argon2_type(hash->variant), hash->version);
  if (status != ARGON2_OK) return false;
  // A constant-time comparison: its duration does not depend on where the bytes differ.
  return CRYPTO_memcmp(computed.data(), hash->output.data(), computed.size()) == 0;
}

}  // namespace lumetra::application
