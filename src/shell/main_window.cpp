/*
 * Builds the GTK window with its one WebKit view, keeps that view on the app's own pages and
 * carries events from the core to the page. open registers the URI schemes first, then creates the
 * view and shows the window, so the page can load while start-up still runs. Commands that arrive
 * before hand_over_state wait in pending_ and are dispatched once the state is there. emit checks
 * an event's payload and moves to the main thread, where deliver_event calls into the page if it
 * has listeners. The window, view, listeners and waiting calls have no lock and belong to the main
 * thread.
 */
#include "shell/main_window.h"

#include <fmt/format.h>

#include "app/dispatcher_pool.h"
#include "shell/bridge_reply.h"
#include "shell/main_thread.h"
#include "shell/window_icons.h"

namespace lumetra::shell {

namespace {

std::string start_page_uri(const app::AppContext& context) {
  return fmt::format("{}/{}", app::APP_ORIGIN, context.main_window.start_page);
}

// The compiled-in icons as pixbufs, or null when none could be read.
GList* load_window_icons() {
  // Ownership of the list and of one reference per icon passes to the caller. An image that fails
  // to decode is skipped, and the others are still used.
  GList* icons = nullptr;
  for (const WindowIconImage& image : window_icon_images()) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) continue;
    const bool written = gdk_pixbuf_loader_write(loader, image.data, image.size, nullptr);
    // Kept apart from the write result so that the loader is closed even after a failed write, as
    // GdkPixbufLoader requires before its last reference goes.
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    // The loader owns the pixbuf, so the list needs its own reference before the loader is
    // released below.
    if (pixbuf != nullptr) icons = g_list_append(icons, g_object_ref(pixbuf));
    g_object_unref(loader);
  }
  return icons;
}

}  // namespace

bool is_app_uri(const char* uri) {
  if (uri == nullptr) return false;
  const std::string_view text(uri);
  return text.starts_with(app::APP_ORIGIN) && text.size() > app::APP_ORIGIN.size() &&
         text[app::APP_ORIGIN.size()] == '/';
}

// Creates no GTK or WebKit object; that is left to open. The file scope is copied from context_,
// not from the moved-from parameter, so context_ must be declared before local_file_scope_. The
// dispatcher receives this window by reference and so must not outlive it.
MainWindow::MainWindow(app::AppContext context, app::CommandTable table, bool automation)
    : context_(std::move(context)),
      dispatcher_(std::move(table), *this, app::command_pool()),
      automation_(automation),
      local_file_scope_(context_.security.local_file_scope) {}

// Defaulted here, where bridge_reply.h has completed Reply and PendingInvoke.
MainWindow::~MainWindow() = default;

// The order matters: the schemes must be known before create_view loads the start page, and the
// view must exist before show_window puts it into the window.
void MainWindow::open() {
  web_context_ = webkit_web_context_new_ephemeral();
  // Nothing is kept on disk (the context is ephemeral), but the page keeps
  // what it loaded in memory: without that every screen fetches and decodes
  // the brand images again.
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);

  const std::string app_scheme(app::APP_SCHEME);
  const std::string file_scheme(app::LOCAL_FILE_SCHEME);
  // The handlers hold a raw pointer to this object, which must therefore live as long as the
  // context can serve requests.
  webkit_web_context_register_uri_scheme(
      web_context_, app_scheme.c_str(),
      +[](WebKitURISchemeRequest* request, gpointer self) {
        static_cast<MainWindow*>(self)->serve_app_request(request);
      },
      this, nullptr);
  webkit_web_context_register_uri_scheme(
      web_context_, file_scheme.c_str(),
      +[](WebKitURISchemeRequest* request, gpointer self) {
        static_cast<MainWindow*>(self)->serve_local_file_request(request);
      },
      this, nullptr);
  // Registering a scheme as secure keeps WebKit from treating its resources as insecure content.
  // Only the app scheme is also enabled for cross-origin requests.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, file_scheme.c_str());

  create_view();
  show_window();
  if (!automation_) return;

  // The window opens at once, as without a driver; the driver's session takes
  // it over when it asks for its first view.
  webkit_web_context_set_automation_allowed(web_context_, TRUE);
  // The session arrives only when a driver connects, so its own signal for views is connected
  // inside this handler.
  g_signal_connect(
      web_context_, "automation-started",
      G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
        auto* window = static_cast<MainWindow*>(self);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, window->context_.identity.product_name.c_str());
        webkit_application_info_set_version(info, 0, 4, 0);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                           return static_cast<MainWindow*>(self)->create_view_for_automation();
                         }),
                         window);
      }),
      this);
}

// Gives the driver the view that is already on screen instead of making a second one; a further
// request gets null.
WebKitWebView* MainWindow::create_view_for_automation() {
  if (handed_to_automation_) return nullptr;  // one window only
  handed_to_automation_ = true;
  return view_;
}

void MainWindow::create_view() {
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
      "enable-back-forward-navigation-gestures", FALSE, "enable-html5-database", FALSE, nullptr);
  // Control by automation can only be set while the view is constructed, so it is decided here and
  // not when a session starts.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                       "settings", settings, "is-controlled-by-automation",
                                       automation_ ? TRUE : FALSE, nullptr));
  // The view holds its own reference to the settings.
  g_object_unref(settings);

  // The view never leaves the app origin: links, scripts and files dropped on
  // the window cannot replace the page, and nothing opens another window.
  g_signal_connect(view_, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer) -> gboolean {
                     // Returning TRUE tells WebKit that the decision has been made here; FALSE
                     // leaves it to WebKit's default handling.
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
                       auto* action = webkit_navigation_policy_decision_get_navigation_action(
                           WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                       auto* request = webkit_navigation_action_get_request(action);
                       // Also refuses an action without a URI, since is_app_uri is false for null.
                       if (!is_app_uri(webkit_uri_request_get_uri(request))) {
                         webkit_policy_decision_ignore(decision);
                         return TRUE;
                       }
                       return FALSE;
                     }
                     if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
                       // Nothing is ever downloaded.
                       auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
                       if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
                         webkit_policy_decision_ignore(decision);
                         return TRUE;
                       }
                     }
                     return FALSE;
                   }),
                   nullptr);
  // Null means that no view is made for a script's request to open one, which backs up the
  // new-window rule above.
  g_signal_connect(view_, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
  // Requests such as camera, location or notifications are refused at once, without asking the
  // user.
  g_signal_connect(
      view_, "permission-request",
      G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
        webkit_permission_request_deny(request);
        return TRUE;
      }),
      nullptr);
  g_signal_connect(view_, "script-dialog",
                   G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog*, gpointer) -> gboolean {
                     return TRUE;  // alert, confirm, prompt and before-unload are not shown
                   }),
                   nullptr);
  // Listener ids of the replaced document would otherwise keep events flowing to a page that has
  // not subscribed. The id counter keeps running, so an old id cannot match a new subscription.
  g_signal_connect(view_, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     // A new document subscribes afresh.
                     if (event == WEBKIT_LOAD_COMMITTED)
                       static_cast<MainWindow*>(self)->listeners_.clear();
                   }),
                   this);
  // Without the reload the window would stay open with no page behind it. The reload commits a new
  // document, which also clears the listeners.
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason,
                                  gpointer) { webkit_web_view_reload(view); }),
                   nullptr);

  // GdkRGBA takes fractions from 0 to 1, so this is red 255, green 241, blue 232, fully opaque. It
  // shows until the page paints its own background.
  const GdkRGBA background{1.0, 241.0 / 255.0, 232.0 / 255.0, 1.0};
  webkit_web_view_set_background_color(view_, &background);
  const std::string start = start_page_uri(context_);
  // Comes last, so that the handlers above are connected before the first navigation.
  webkit_web_view_load_uri(view_, start.c_str());
}

void MainWindow::show_window() {
  const app::WindowConfig& config = context_.main_window;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), config.title.c_str());
  gtk_window_set_role(GTK_WINDOW(window_), config.label.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<int>(config.width),
                              static_cast<int>(config.height));
  GdkGeometry geometry{};
  geometry.min_width = static_cast<int>(config.min_width);
  geometry.min_height = static_cast<int>(config.min_height);
  // Sets only a lower bound; the default size above is the one the window opens with.
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window_), config.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), config.decorations);
  if (GList* icons = load_window_icons()) {
    gtk_window_set_icon_list(GTK_WINDOW(window_), icons);
    // The window keeps its own references to the icons, so the list and the references taken while
    // loading are both released.
    g_list_free_full(icons, g_object_unref);
  } else if (context_.default_icon != nullptr) {
    // Wraps the pixels without copying and without a release function, so the icon data in
    // context_ must outlive the pixbuf. A row is four bytes per pixel with no padding: 32 pixels
    // would take 128 bytes.
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(
        context_.default_icon->data(), GDK_COLORSPACE_RGB, TRUE, 8, app::WINDOW_ICON_SIZE,
        app::WINDOW_ICON_SIZE, app::WINDOW_ICON_SIZE * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(window_), icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // Closing the window ends the main loop.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }),
                   nullptr);
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

// The scope and the state are in place before the waiting calls run, because those calls may need
// both. Must run on the main thread, as the bridge handlers use the same queue and flag without a
// lock.
void MainWindow::hand_over_state(const state::AppState* state,
                                 std::vector<std::string> scope_additions) {
  for (auto& folder : scope_additions) local_file_scope_.push_back(std::move(folder));
  dispatcher_.set_state(state);
  state_ready_ = true;
  // Taken out of the member first, so the loop walks a list that nothing else can change. The
  // calls start in the order in which they arrived.
  auto waiting = std::move(pending_);
  pending_.clear();
  for (auto& call : waiting)
    dispatch_invoke(std::move(call.name), std::move(call.args), call.reply);
}

// May be called from a worker thread. Success means that the payload was accepted, not that a page
// received it.
std::expected<void, std::string> MainWindow::emit(std::string_view event,
                                                  std::string_view payload_json) {
  // The payload goes into a script: only well-formed JSON is accepted.
  const app::Json payload = app::Json::parse(payload_json, nullptr, false);
  // Parsing without exceptions marks bad input as discarded, which becomes an error for the
  // caller.
  if (payload.is_discarded()) return std::unexpected(std::string("event payload is not JSON"));
  // The name and the payload are captured as strings of their own, since the caller's views may be
  // gone when the work runs. The window itself is captured by pointer and must still exist then.
  post_to_main_thread([this, name = std::string(event),
                       text = payload.dump(-1, ' ', false, app::Json::error_handler_t::replace)] {
    deliver_event(name, text);
  });
  return {};
}

void MainWindow::deliver_event(const std::string& event, const std::string& payload_json) {
  const auto listening = listeners_.find(event);
  // An event without a listener is dropped, not kept for a later subscriber.
  if (view_ == nullptr || listening == listeners_.end() || listening->second.empty()) return;
  const std::string script = fmt::format(
      "window.__lumetraEvent && window.__lumetraEvent({}, {});",
      app::Json(event).dump(-1, ' ', false, app::Json::error_handler_t::replace), payload_json);
  // No completion callback is given, so an exception in the page's handler is not reported back.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void MainWindow::request_restart() {
  // Set before the loop is told to quit, so that whoever runs after the loop can tell a restart
  // from a plain close.
  restart_requested_ = true;
  gtk_main_quit();
}

}  // namespace lumetra::shell
