#pragma once
// One pending answer of the command bridge to the page, and the shape of its
// body: {ok: true, value} or {ok: false, error}.

#include <webkit2/webkit2.h>

#include "app/dispatcher.h"
#include "shell/main_window.h"

namespace lumetra::shell {

inline app::Json ok_reply(app::Json value) {
  return {{"ok", true}, {"value", std::move(value)}};
}
inline app::Json error_reply(app::Json error) {
  return {{"ok", false}, {"error", std::move(error)}};
}

// Holds the message's reply handle until the answer is sent; created,
// answered and released on the main thread only. It keeps no JavaScript value
// of the message: see Reply::send.
struct MainWindow::Reply {
  explicit Reply(WebKitScriptMessageReply* message_reply);
  ~Reply();
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  // Sends the answer once; later calls do nothing.
  void send(const app::Json& body);

  WebKitScriptMessageReply* reply;
  bool sent = false;
};

struct PendingInvoke {
  std::string name;
  nlohmann::json args;
  std::shared_ptr<MainWindow::Reply> reply;
};

// True for a URI of the app origin ("lumetra://localhost/...").
bool is_app_uri(const char* uri);

}  // namespace lumetra::shell
