#include "shell/main_window.h"

#include <fmt/format.h>
#include <sys/random.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/app_config_assets.h"
#include "app/app_config_local_files.h"
#include "app/dispatcher_pool.h"
#include "shell/embedded_assets.h"
#include "shell/main_thread.h"

namespace lumetra::shell {

namespace {

constexpr std::string_view STYLE_NONCE_PLACEHOLDER = "__LUMETRA_STYLE_NONCE__";

std::string start_page_uri(const app::AppContext& context) {
  return fmt::format("{}/{}", app::APP_ORIGIN, context.main_window.start_page);
}

bool is_app_uri(const char* uri) {
  if (uri == nullptr) return false;
  const std::string_view text(uri);
  return text.starts_with(app::APP_ORIGIN) && text.size() > app::APP_ORIGIN.size() &&
         text[app::APP_ORIGIN.size()] == '/';
}

// A fresh nonce for the page's style element; base64url of 16 random bytes.
std::string style_nonce() {
  unsigned char bytes[16] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return "lumetra";
  static constexpr char ALPHABET[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  for (unsigned char b : bytes) out.push_back(ALPHABET[b % 64]);
  return out;
}

void respond(WebKitURISchemeRequest* request, int status, const char* reason,
             const std::string& body, std::string_view content_type,
             std::initializer_list<std::pair<const char*, std::string>> headers) {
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
    soup_message_headers_append(http_headers, name, value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, http_headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void respond_not_found(WebKitURISchemeRequest* request) {
  respond(request, 404, "Not Found", "Not Found", "text/plain", {{"Cache-Control", "no-store"}});
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

// GTK file filters match case-sensitively; "*.[xX][lL][sS][xX]" matches both.
std::string case_insensitive_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

app::Json ok_reply(app::Json value) {
  return {{"ok", true}, {"value", std::move(value)}};
}
app::Json error_reply(app::Json error) {
  return {{"ok", false}, {"error", std::move(error)}};
}

}  // namespace

// One pending answer to the page. Holds its WebKit objects until the answer
// is sent; created, answered and released on the main thread only.
struct MainWindow::Reply {
  Reply(JSCValue* message_value, WebKitScriptMessageReply* message_reply)
      : message(JSC_VALUE(g_object_ref(message_value))),
        reply(webkit_script_message_reply_ref(message_reply)) {}
  ~Reply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(message);
  }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  void send(const app::Json& body) {
    if (sent) return;
    sent = true;
    const std::string text = body.dump(-1, ' ', false, app::Json::error_handler_t::replace);
    JSCValue* value = jsc_value_new_from_json(jsc_value_get_context(message), text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }

  JSCValue* message;
  WebKitScriptMessageReply* reply;
  bool sent = false;
};

struct PendingInvoke {
  std::string name;
  nlohmann::json args;
  std::shared_ptr<MainWindow::Reply> reply;
};

MainWindow::MainWindow(app::AppContext context, app::CommandTable table, bool automation)
    : context_(std::move(context)),
      dispatcher_(std::move(table), *this, app::command_pool()),
      automation_(automation),
      local_file_scope_(context_.security.local_file_scope) {}

MainWindow::~MainWindow() = default;

void MainWindow::open() {
  web_context_ = webkit_web_context_new_ephemeral();
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  const std::string app_scheme(app::APP_SCHEME);
  const std::string file_scheme(app::LOCAL_FILE_SCHEME);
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
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, file_scheme.c_str());

  content_manager_ = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_,
                                                                         "lumetra", nullptr);
  g_signal_connect(content_manager_, "script-message-with-reply-received::lumetra",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer self) -> gboolean {
                     static_cast<MainWindow*>(self)->on_bridge_message(value, reply);
                     return TRUE;
                   }),
                   this);

  create_view();
  show_window();
  if (!automation_) return;

  // The window opens at once, as without a driver; the driver's session takes
  // it over when it asks for its first view.
  webkit_web_context_set_automation_allowed(web_context_, TRUE);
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
  view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", content_manager_,
      "settings", settings, "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(settings);

  // The view never leaves the app origin: links, scripts and files dropped on
  // the window cannot replace the page, and nothing opens another window.
  g_signal_connect(view_, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer) -> gboolean {
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
                       auto* action = webkit_navigation_policy_decision_get_navigation_action(
                           WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                       auto* request = webkit_navigation_action_get_request(action);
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
  g_signal_connect(view_, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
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
  g_signal_connect(view_, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     // A new document subscribes afresh.
                     if (event == WEBKIT_LOAD_COMMITTED)
                       static_cast<MainWindow*>(self)->listeners_.clear();
                   }),
                   this);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason,
                                  gpointer) { webkit_web_view_reload(view); }),
                   nullptr);

  const GdkRGBA background{1.0, 241.0 / 255.0, 232.0 / 255.0, 1.0};
  webkit_web_view_set_background_color(view_, &background);
  const std::string start = start_page_uri(context_);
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
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window_), config.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), config.decorations);
  if (context_.default_icon != nullptr) {
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(
        context_.default_icon->data(), GDK_COLORSPACE_RGB, TRUE, 8, app::WINDOW_ICON_SIZE,
        app::WINDOW_ICON_SIZE, app::WINDOW_ICON_SIZE * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(window_), icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }),
                   nullptr);
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

void MainWindow::hand_over_state(const state::AppState* state,
                                 std::vector<std::string> scope_additions) {
  for (auto& folder : scope_additions) local_file_scope_.push_back(std::move(folder));
  dispatcher_.set_state(state);
  state_ready_ = true;
  auto waiting = std::move(pending_);
  pending_.clear();
  for (auto& call : waiting)
    dispatch_invoke(std::move(call.name), std::move(call.args), call.reply);
}

void MainWindow::serve_app_request(WebKitURISchemeRequest* request) {
  if (!is_app_uri(webkit_uri_scheme_request_get_uri(request))) return respond_not_found(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const app::EmbeddedAsset* asset = app::find_asset(context_.assets, path ? path : "");
  if (asset == nullptr) return respond_not_found(request);
  auto body = decompress_asset(*asset);
  if (!body) {
    return respond(request, 500, "Internal Server Error", "", "text/plain", {});
  }
  const std::string_view type = app::content_type_for(asset->path);
  if (type == "text/html") {
    for (auto at = body->find(STYLE_NONCE_PLACEHOLDER); at != std::string::npos;
         at = body->find(STYLE_NONCE_PLACEHOLDER, at)) {
      const std::string nonce = style_nonce();
      body->replace(at, STYLE_NONCE_PLACEHOLDER.size(), nonce);
      at += nonce.size();
    }
  }
  respond(request, 200, "OK", *body, type,
          {{"Content-Security-Policy", context_.security.content_security_policy},
           {"X-Content-Type-Options", "nosniff"}});
}

void MainWindow::serve_local_file_request(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const std::string prefix = fmt::format("{}/", app::LOCAL_FILE_ORIGIN);
  if (uri == nullptr || !std::string_view(uri).starts_with(prefix)) {
    return respond_not_found(request);
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  const auto file = app::resolve_local_file_request(local_file_scope_, path ? path : "");
  if (!file) return respond_not_found(request);
  const auto data = read_whole_file(*file);
  if (!data) return respond_not_found(request);
  respond(request, 200, "OK", *data, "image/jpeg", {{"Cache-Control", "no-store"}});
}

void MainWindow::on_bridge_message(JSCValue* value, WebKitScriptMessageReply* message_reply) {
  auto reply = std::make_shared<Reply>(value, message_reply);
  // Only the app's own page talks to the core.
  if (view_ == nullptr || !is_app_uri(webkit_web_view_get_uri(view_))) {
    return reply->send(error_reply("The Lumetra shell answers only its own page"));
  }
  char* text = jsc_value_to_json(value, 0);
  const nlohmann::json message = nlohmann::json::parse(text ? text : "", nullptr, false);
  g_free(text);
  const nlohmann::json* kind =
      message.is_object() && message.contains("kind") ? &message["kind"] : nullptr;
  if (kind == nullptr || !kind->is_string()) {
    return reply->send(error_reply("The Lumetra shell received a message without a kind"));
  }
  const std::string& name = kind->get_ref<const std::string&>();
  if (name == "invoke") return handle_invoke(message, reply);
  if (name == "version" && context_.permissions.allows(app::ShellService::Version)) {
    return reply->send(ok_reply(context_.identity.version));
  }
  if (name == "dialog" && context_.permissions.allows(app::ShellService::OpenDialog)) {
    return handle_dialog(
        message.contains("options") ? message["options"] : nlohmann::json::object(), reply);
  }
  if ((name == "listen" || name == "unlisten") &&
      context_.permissions.allows(app::ShellService::Events)) {
    const auto event = message.find("event");
    if (event == message.end() || !event->is_string()) {
      return reply->send(error_reply("The event name must be a text"));
    }
    auto& ids = listeners_[event->get<std::string>()];
    if (name == "listen") {
      const std::int64_t id = next_listener_id_++;
      ids[id] = true;
      return reply->send(ok_reply(id));
    }
    const auto id = message.find("id");
    if (id != message.end() && id->is_number_integer()) ids.erase(id->get<std::int64_t>());
    return reply->send(ok_reply(nullptr));
  }
  reply->send(error_reply(fmt::format("Shell service {} is not permitted", name)));
}

void MainWindow::handle_invoke(const nlohmann::json& message, std::shared_ptr<Reply> reply) {
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    return reply->send(error_reply("The command name must be a text"));
  }
  const auto args = message.find("args");
  nlohmann::json call_args = args == message.end() ? nlohmann::json::object() : *args;
  if (!state_ready_) {
    // Start-up is still running: the call waits for the state.
    pending_.push_back({cmd->get<std::string>(), std::move(call_args), std::move(reply)});
    return;
  }
  dispatch_invoke(cmd->get<std::string>(), std::move(call_args), std::move(reply));
}

void MainWindow::dispatch_invoke(std::string name, nlohmann::json args,
                                 std::shared_ptr<Reply> reply) {
  const bool found = dispatcher_.dispatch_command(
      name, records::CommandArgs(std::move(args)), [reply](app::CommandResult result) mutable {
        app::Json body =
            result ? ok_reply(std::move(*result)) : error_reply(std::move(result.error()));
        // The reply's WebKit objects live and die on the main thread.
        post_to_main_thread(
            [reply = std::move(reply), body = std::move(body)] { reply->send(body); });
      });
  if (!found) reply->send(error_reply(app::command_not_found(name)));
}

void MainWindow::handle_dialog(const nlohmann::json& options, std::shared_ptr<Reply> reply) {
  const bool directory = options.is_object() && options.value("directory", false) == true;
  const std::string title =
      options.is_object() && options.contains("title") && options["title"].is_string()
          ? options["title"].get<std::string>()
          : "";
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.empty() ? nullptr : title.c_str(), window_ ? GTK_WINDOW(window_) : nullptr,
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
      nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  if (options.is_object() && options.contains("filters") && options["filters"].is_array()) {
    for (const auto& entry : options["filters"]) {
      if (!entry.is_object() || !entry.contains("extensions") || !entry["extensions"].is_array()) {
        continue;
      }
      GtkFileFilter* filter = gtk_file_filter_new();
      if (entry.contains("name") && entry["name"].is_string()) {
        gtk_file_filter_set_name(filter, entry["name"].get<std::string>().c_str());
      }
      for (const auto& extension : entry["extensions"]) {
        if (extension.is_string()) {
          gtk_file_filter_add_pattern(
              filter, case_insensitive_pattern(extension.get<std::string>()).c_str());
        }
      }
      gtk_file_chooser_add_filter(chooser, filter);
    }
  }
  if (options.is_object() && options.contains("defaultPath") &&
      options["defaultPath"].is_string()) {
    const std::filesystem::path start(options["defaultPath"].get<std::string>());
    std::error_code ec;
    const auto folder = std::filesystem::is_directory(start, ec) ? start : start.parent_path();
    if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  }
  auto* pending = new std::shared_ptr<Reply>(std::move(reply));
  g_signal_connect(
      dialog, "response", G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
        std::unique_ptr<std::shared_ptr<Reply>> owned(static_cast<std::shared_ptr<Reply>*>(data));
        app::Json chosen = nullptr;
        if (response == GTK_RESPONSE_ACCEPT) {
          if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native))) {
            chosen = std::string(path);
            g_free(path);
          }
        }
        (*owned)->send(ok_reply(std::move(chosen)));
        g_object_unref(native);
      }),
      pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

std::expected<void, std::string> MainWindow::emit(std::string_view event,
                                                  std::string_view payload_json) {
  // The payload goes into a script: only well-formed JSON is accepted.
  const app::Json payload = app::Json::parse(payload_json, nullptr, false);
  if (payload.is_discarded()) return std::unexpected(std::string("event payload is not JSON"));
  post_to_main_thread([this, name = std::string(event),
                       text = payload.dump(-1, ' ', false, app::Json::error_handler_t::replace)] {
    deliver_event(name, text);
  });
  return {};
}

void MainWindow::deliver_event(const std::string& event, const std::string& payload_json) {
  const auto listening = listeners_.find(event);
  if (view_ == nullptr || listening == listeners_.end() || listening->second.empty()) return;
  const std::string script = fmt::format(
      "window.__lumetraEvent && window.__lumetraEvent({}, {});",
      app::Json(event).dump(-1, ' ', false, app::Json::error_handler_t::replace), payload_json);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void MainWindow::request_restart() {
  restart_requested_ = true;
  gtk_main_quit();
}

}  // namespace lumetra::shell
