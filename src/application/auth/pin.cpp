/*
 * Hashes and checks PINs with Argon2 and brings employee codes to one form. Hashing draws a fresh
 * salt, computes the output and packs everything into a PHC string; verification unpacks that
 * string, repeats the computation with its settings and compares the outputs. Both trim the PIN
 * the same way first, so surrounding white space does not affect a match.
 */
#include "application/auth/pin.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "application/auth/phc.h"

namespace lumetra::application {
namespace {

// Costs and sizes for new hashes only. verify_pin reads them from the stored string, so hashes
// made with earlier values keep verifying after a change here.
constexpr std::uint32_t HASH_MEMORY_KIB = 19456;
constexpr std::uint32_t HASH_ITERATIONS = 2;
constexpr std::uint32_t HASH_PARALLELISM = 1;
constexpr std::size_t HASH_OUTPUT_BYTES = 32;
constexpr std::size_t HASH_SALT_BYTES = 16;
constexpr std::size_t MIN_PIN_BYTES = 4;
constexpr std::size_t MAX_PIN_BYTES = 32;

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

// getrandom may return fewer bytes than asked or be interrupted by a signal, so it is repeated
// until the buffer is full. On false the buffer may be partly filled and must not be used.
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

std::string normalize_employee_code(std::string_view code) {
  return base::trim_and_ascii_upper(code);
}

// Lengths are in bytes, which equal characters here because only ASCII passes the loop below.
std::expected<void, AuthError> validate_pin(std::string_view pin) {
  std::string_view trimmed = base::trim_white_space(pin);
  if (trimmed.size() < MIN_PIN_BYTES || trimmed.size() > MAX_PIN_BYTES) {
    return std::unexpected(AuthError::ValidationFailed);
  }
  for (char c : trimmed) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum) return std::unexpected(AuthError::ValidationFailed);
  }
  return {};
}

// Does not apply the rule of validate_pin; a caller that wants it enforced checks first.
std::expected<std::string, AuthError> hash_pin(std::string_view pin) {
  PhcHash hash;
  hash.variant = Argon2Variant::Argon2id;
  hash.version = ARGON2_VERSION_13;
  hash.memory_kib = HASH_MEMORY_KIB;
  hash.iterations = HASH_ITERATIONS;
  hash.parallelism = HASH_PARALLELISM;
  hash.salt.resize(HASH_SALT_BYTES);
  if (!fill_random(hash.salt.data(), hash.salt.size())) return std::unexpected(AuthError::Storage);

  std::string_view trimmed = base::trim_white_space(pin);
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
  std::string_view trimmed = base::trim_white_space(pin);
  // Sized from the stored output, because Argon2 mixes the output length into its result and
  // another length would not match.
  std::vector<std::uint8_t> computed(hash->output.size());
  int status =
      argon2_hash(hash->iterations, hash->memory_kib, hash->parallelism, trimmed.data(),
                  trimmed.size(), hash->salt.data(), hash->salt.size(), computed.data(),
                  computed.size(), nullptr, 0, to_argon2_type(hash->variant), hash->version);
  if (status != ARGON2_OK) return false;
  // Compares in constant time, so the duration does not tell how many leading bytes agree.
  return CRYPTO_memcmp(computed.data(), hash->output.data(), computed.size()) == 0;
}

}  // namespace lumetra::application
