// The two URI schemes of the view: the app origin, served from the embedded
// UI files, and the local-file protocol for live previews.

#include <fmt/format.h>
#include <sys/random.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/app_config_assets.h"
#include "app/app_config_local_files.h"
#include "shell/bridge_reply.h"
#include "shell/embedded_assets.h"
#include "shell/main_window.h"

namespace lumetra::shell {

namespace {

constexpr std::string_view STYLE_NONCE_PLACEHOLDER = "__LUMETRA_STYLE_NONCE__";

// A fresh nonce for the page's style element; base64url of 16 random bytes.
std::string style_nonce() {
  unsigned char bytes[16] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return "lumetra";
  static constexpr char ALPHABET[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // 256 is a multiple of 64, so the remainder favours no character. Byte 200 gives 200 % 64 = 8,
  // which is 'I'; 16 bytes give 16 characters.
  for (unsigned char b : bytes) out.push_back(ALPHABET[b % 64]);
  return out;
}

void respond_not_found(WebKitURISchemeRequest* request) {
  respond(request, 404, "Not Found", "Not Found", "text/plain", {{"Cache-Control", "no-store"}});
}

// Returns nothing when the file cannot be opened or a read fails, while an empty file gives an
// empty string. Callers must therefore test the optional and not the length.
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

}  // namespace

// Finishes the request with one complete in-memory answer. Each request must be finished once, so
// callers return straight after this call.
void respond(WebKitURISchemeRequest* request, int status, const char* reason,
             const std::string& body, std::string_view content_type,
             std::initializer_list<std::pair<const char*, std::string>> headers) {
  // g_bytes_new copies the body, so the caller's string may be destroyed before WebKit has read
  // the stream.
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  const std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // Headers set here replace WebKit's own, so they carry the type as well.
  SoupMessageHeaders* http_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(http_headers, "Content-Type", type.c_str());
  for (const auto& [name, value] : headers) {
    // Append keeps earlier values: a Content-Type passed in `headers` would become a second one
    // beside the type set above.
    soup_message_headers_append(http_headers, name, value.c_str());
  }
  // The response takes ownership of the header object, which is why it is not freed with the
  // others below.
  webkit_uri_scheme_response_set_http_headers(response, http_headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Answers from the embedded files, except for the bridge path, which is tested before the asset
// lookup and leaves the reply to on_bridge_request.
void MainWindow::serve_app_request(WebKitURISchemeRequest* request) {
  if (!is_app_uri(webkit_uri_scheme_request_get_uri(request))) return respond_not_found(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path != nullptr && std::string_view(path) == app::BRIDGE_PATH) {
    return on_bridge_request(request);
  }
  const app::EmbeddedAsset* asset = app::find_asset(context_.assets, path ? path : "");
  if (asset == nullptr) return respond_not_found(request);
  auto body = decompress_asset(*asset);
  if (!body) {
    // The asset exists but could not be unpacked, so this is a 500 and not the 404 of an unknown
    // path.
    return respond(request, 500, "Internal Server Error", "", "text/plain", {});
  }
  const std::string_view type = app::content_type_for(asset->path);
  // The whole string is compared: a type with a charset suffix would skip the replacement and
  // leave the placeholder in the page.
  if (type == "text/html") {
    for (auto at = body->find(STYLE_NONCE_PLACEHOLDER); at != std::string::npos;
         at = body->find(STYLE_NONCE_PLACEHOLDER, at)) {
      const std::string nonce = style_nonce();
      body->replace(at, STYLE_NONCE_PLACEHOLDER.size(), nonce);
      // The search resumes behind the inserted text, so a nonce is never scanned again.
      at += nonce.size();
    }
  }
  // The build names every file under /assets/ after its content, so a copy
  // never goes stale: the page's second use of a brand image comes from the
  // view's memory, without a new request and a new decode.
  const bool fingerprinted = std::string_view(asset->path).starts_with("/assets/");
  // 31536000 seconds are 365 days. Files outside /assets/ keep their name when their content
  // changes, so "no-cache" makes the view check a stored copy before using it.
  respond(request, 200, "OK", *body, type,
          {{"Content-Security-Policy", context_.security.content_security_policy},
           {"X-Content-Type-Options", "nosniff"},
           {"Cache-Control", fingerprinted ? "max-age=31536000, immutable" : "no-cache"}});
}

// Serves a file only if resolve_local_file_request yields one for the current scope. A foreign
// origin, a refused path and an unreadable file all get the same 404, so the page cannot tell them
// apart.
void MainWindow::serve_local_file_request(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // The closing slash ends the host part; without it, a longer host that begins with the same
  // characters would match too.
  const std::string prefix = fmt::format("{}/", app::LOCAL_FILE_ORIGIN);
  if (uri == nullptr || !std::string_view(uri).starts_with(prefix)) {
    return respond_not_found(request);
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  const auto file = app::resolve_local_file_request(local_file_scope_, path ? path : "");
  if (!file) return respond_not_found(request);
  const auto data = read_whole_file(*file);
  if (!data) return respond_not_found(request);
  // The type is fixed, whatever the file's extension. "no-store" makes each request read the file
  // again, so a preview rewritten under the same name shows its new content.
  respond(request, 200, "OK", *data, "image/jpeg", {{"Cache-Control", "no-store"}});
}

}  // namespace lumetra::shell
