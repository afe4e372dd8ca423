/*
 * Maps a request path of the app origin to an embedded file and picks a content type from a path's
 * extension. find_asset decodes through percent_decode before it searches the table, so escapes
 * are resolved before names are compared. content_type_for works apart from that lookup, on
 * whatever path it is given. Nothing here keeps state between calls.
 */
#include "app/app_config_assets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace lumetra::app {

namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit; percent_decode relies on the negative
// value to refuse the escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7F can be.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Keys are lower-case and keep their dot, because content_type_for compares them with a lowered
// extension that starts at the dot.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> CONTENT_TYPES{{
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".svg", "image/svg+xml"},
    {".webp", "image/webp"},
    {".gif", "image/gif"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".txt", "text/plain"},
}};

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 refuses it, while "%41"
    // has size 3 and passes.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hex_value(text[i + 1]);
    const int lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For "%4a" this is 4 * 16 + 10 = 74, the letter J.
    const char decoded = static_cast<char>(hi * 16 + lo);
    if (decoded == '\0') return std::nullopt;
    out.push_back(decoded);
    // Skips the two digits; the loop's own increment steps past the percent sign.
    i += 2;
  }
  return out;
}

const EmbeddedAsset* find_asset(AssetTable assets, std::string_view request_path) {
  auto decoded = percent_decode(request_path);
  if (!decoded) return nullptr;
  if (*decoded == "/") *decoded = "/index.html";
  // The match is exact and case-sensitive. The returned pointer refers to the table's storage, so
  // it stays valid as long as that storage does, not just as long as this copy of the span.
  for (const EmbeddedAsset& asset : assets) {
    if (asset.path == *decoded) return &asset;
  }
  return nullptr;
}

std::string_view content_type_for(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: in "/v1.2/readme" the dot is at 3 and the
  // slash at 5, so the file has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  const std::string extension = ascii_lower(path.substr(dot));
  for (const auto& [ext, type] : CONTENT_TYPES) {
    if (ext == extension) return type;
  }
  return "application/octet-stream";
}

}  // namespace lumetra::app
