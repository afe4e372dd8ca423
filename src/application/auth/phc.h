#pragma once
// Argon2 hashes in the PHC string form:
//   $<argon2id|argon2i|argon2d>[$v=<16|19>]$m=<KiB>,t=<passes>,p=<lanes>$<salt>$<output>
// Salt and output are unpadded standard Base64. We parse the string ourselves
// rather than through libargon2's decoder, because that decoder reads a
// missing version as 0x10 while our stored strings mean 0x13 by then.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::application {

enum class Argon2Variant { Argon2d, Argon2i, Argon2id };

struct PhcHash {
  Argon2Variant variant = Argon2Variant::Argon2id;
  std::uint32_t version = 0x13;
  std::uint32_t memory_kib = 0;
  std::uint32_t iterations = 0;
  std::uint32_t parallelism = 0;
  std::vector<std::uint8_t> salt;
  std::vector<std::uint8_t> output;
};

// Nothing when the text is not a well-formed Argon2 PHC string: an unknown
// algorithm or version, an unknown, repeated or non-decimal parameter, a
// missing or non-canonical salt or output. Parameters left out take the
// values new hashes are made with (m=19456, t=2, p=1), as a missing version
// means 19.
std::optional<PhcHash> parse_phc_hash(std::string_view text);

// The PHC string of a hash, with the version field always written.
std::string format_phc_hash(const PhcHash& hash);

// Unpadded standard Base64 (A-Z a-z 0-9 + /, no "=").
std::string encode_base64_unpadded(const std::uint8_t* data, std::size_t size);
// Nothing for padding, characters outside the alphabet, an impossible length
// or non-zero trailing bits (so every byte string has exactly one encoding).
std::optional<std::vector<std::uint8_t>> decode_base64_unpadded(std::string_view text);

}  // namespace lumetra::application
