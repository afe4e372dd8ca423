#pragma once
// The table of built UI files, generated at build time (cmake/ui.cmake).

#include <optional>
#include <string>

#include "app/app_config.h"

namespace lumetra::shell {

app::AssetTable embedded_ui_assets();

// The file's bytes, Brotli-decompressed; nothing when the data is corrupt.
std::optional<std::string> decompress_asset(const app::EmbeddedAsset& asset);

}  // namespace lumetra::shell
