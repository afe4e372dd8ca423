#pragma once
// The one window of the program and everything that hangs off it: the web
// view, the URI schemes it is served from, the command bridge, events to the
// page and the restart request.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "app/dispatcher.h"

namespace lumetra::shell {

struct PendingInvoke;

class MainWindow final : public app::ShellServices {
 public:
  MainWindow(app::AppContext context, app::CommandTable table, bool automation);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window and starts loading the page.
  void open();

  // Set-up succeeded: widens the local-file scope, hands the state over and
  // serves the calls that waited for it. Main thread.
  void hand_over_state(const state::AppState* state, std::vector<std::string> scope_additions);

  bool restart_requested() const { return restart_requested_; }

  // base::EventEmitter: any thread.
  std::expected<void, std::string> emit(std::string_view event,
                                        std::string_view payload_json) override;
  // app::ShellServices: main thread.
  void request_restart() override;

  // Scheme and bridge entry points (main thread).
  void serve_app_request(WebKitURISchemeRequest* request);
  void serve_local_file_request(WebKitURISchemeRequest* request);
  void on_bridge_request(WebKitURISchemeRequest* request);
  WebKitWebView* create_view_for_automation();
  void show_window();

 public:
  struct Reply;  // one pending answer to the page

 private:
  void create_view();
  void handle_invoke(const nlohmann::json& message, std::shared_ptr<Reply> reply);
  void dispatch_invoke(std::string name, nlohmann::json args, std::shared_ptr<Reply> reply);
  void handle_dialog(const nlohmann::json& options, std::shared_ptr<Reply> reply);
  void deliver_event(const std::string& event, const std::string& payload_json);

  app::AppContext context_;
  app::Dispatcher dispatcher_;
  bool automation_ = false;
  bool restart_requested_ = false;
  bool handed_to_automation_ = false;
  bool state_ready_ = false;
  std::vector<PendingInvoke> pending_;
  std::vector<std::string> local_file_scope_;
  std::map<std::string, std::map<std::int64_t, bool>> listeners_;
  std::int64_t next_listener_id_ = 1;

  WebKitWebContext* web_context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
};

}  // namespace lumetra::shell
