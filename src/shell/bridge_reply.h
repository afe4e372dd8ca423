#pragma once
// One pending answer of the command bridge to the page, and the shape of its
// body: {ok: true, value} or {ok: false, error}.

#include <webkit2/webkit2.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "app/dispatcher.h"
#include "shell/main_window.h"

namespace lumetra::shell {

inline app::Json ok_reply(app::Json value) {
  return {{"ok", true}, {"value", std::move(value)}};
}
inline app::Json error_reply(app::Json error) {
  return {{"ok", false}, {"error", std::move(error)}};
}

// Holds the page's bridge request until its answer is sent; created, answered
// and released on the main thread only. The answer is the response body of
// that request, so no JavaScript value ever passes between the shell and
// WebKit: WebKit's JavaScript contexts stay WebKit's alone, however late the
// answer comes. A request whose page has gone (a reload) is stopped by WebKit
// and an answer to it is dropped there.
struct MainWindow::Reply {
  explicit Reply(WebKitURISchemeRequest* request);
  ~Reply();
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  // Sends the answer once; later calls do nothing.
  void send(const app::Json& body);

  WebKitURISchemeRequest* request;
  bool sent = false;
};

struct PendingInvoke {
  std::string name;
  nlohmann::json args;
  std::shared_ptr<MainWindow::Reply> reply;
};

// True for a URI of the app origin ("lumetra://localhost/...").
bool is_app_uri(const char* uri);

// Finishes a request of one of the view's URI schemes with a whole response.
void respond(WebKitURISchemeRequest* request, int status, const char* reason,
             const std::string& body, std::string_view content_type,
             std::initializer_list<std::pair<const char*, std::string>> headers);

}  // namespace lumetra::shell
