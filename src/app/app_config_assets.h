#pragma once
// Finding a built UI file for a request of the app origin.

#include <optional>
#include <string>
#include <string_view>

#include "app/app_config.h"

namespace lumetra::app {

// Decodes %XX escapes (any case). A malformed escape or an encoded NUL gives
// nothing.
std::optional<std::string> percent_decode(std::string_view text);

// The embedded file that a request path of the app origin names, or null. The
// path is percent-decoded first; "/" names the start page. There is no
// fallback: an unknown path finds nothing.
const EmbeddedAsset* find_asset(AssetTable assets, std::string_view request_path);

// The content type served for a file, from its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace lumetra::app
