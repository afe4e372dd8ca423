/*
 * Unpacks one Brotli-compressed UI file into a buffer sized from its table entry.
 */
#include "shell/embedded_assets.h"

#include <brotli/decode.h>

namespace lumetra::shell {

std::optional<std::string> decompress_asset(const app::EmbeddedAsset& asset) {
  std::string out(asset.size, '\0');
  std::size_t decoded = out.size();
  const auto status =
      BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &decoded,
                              reinterpret_cast<std::uint8_t*>(out.data()));
  // A shorter result would leave zero bytes at the end, so it counts as corrupt too.
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) return std::nullopt;
  return out;
}

}  // namespace lumetra::shell
