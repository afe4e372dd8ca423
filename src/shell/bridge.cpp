// The command bridge: the page POSTs the JSON of {kind, ...} to the app
// origin's bridge path and gets back the JSON text of {ok, value} or
// {ok, error} as the response body.

#include <fmt/format.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/bridge_reply.h"
#include "shell/main_thread.h"
#include "shell/main_window.h"

namespace lumetra::shell {

namespace {

// GTK file filters match case-sensitively; "*.[xX][lL][sS][xX]" matches both.
std::string case_insensitive_pattern(const std::string& extension) {
  // The dot is added here, so extensions come without one: "7z" becomes "*.7[zZ]", while ".7z"
  // would become "*..7[zZ]".
  std::string pattern = "*.";
  // Taken as unsigned char because isalpha, tolower and toupper are undefined for negative char
  // values.
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      // A wildcard inside brackets stands for itself, so "a*" becomes "*.[aA][*]" and matches only
      // a literal star.
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

}  // namespace

// Takes a reference of its own, because the answer may come long after WebKit's scheme callback
// has returned.
MainWindow::Reply::Reply(WebKitURISchemeRequest* scheme_request)
    : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(scheme_request))) {}

MainWindow::Reply::~Reply() {
  g_object_unref(request);
}

// Bytes that are not valid UTF-8, for instance from a file name, are replaced in the output; the
// default handler of dump would throw instead.
void MainWindow::Reply::send(const app::Json& body) {
  if (sent) return;
  sent = true;
  // The page parses the JSON text itself, so records keep their key order.
  respond(request, 200, "OK", body.dump(-1, ' ', false, app::Json::error_handler_t::replace),
          "application/json; charset=utf-8", {{"Cache-Control", "no-store"}});
}

namespace {

// Bridge messages are small (commands take names, codes and paths, never file
// contents); anything near this is not from our page.
constexpr gsize MAX_MESSAGE_BYTES = 16 * 1024 * 1024;

// The request body, or nothing when it cannot be read or is too large.
std::optional<std::string> read_body(WebKitURISchemeRequest* request) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  // A request without a body reads as an empty text. That is not valid JSON, so the caller answers
  // that the message has no kind.
  if (stream == nullptr) return std::string();
  std::string body;
  char chunk[16384];
  bool failed = false;
  for (;;) {
    const gssize got = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
    // The negative result is tested first, so the cast never sees it. The size is checked before
    // appending: a body of exactly 16 MiB passes and one more byte fails.
    if (got < 0 || body.size() + static_cast<gsize>(got) > MAX_MESSAGE_BYTES) {
      failed = true;
      break;
    }
    if (got == 0) break;
    body.append(chunk, static_cast<std::size_t>(got));
  }
  // The stream came with a reference owned by this function, so both the failed and the finished
  // read must pass here.
  g_object_unref(stream);
  if (failed) return std::nullopt;
  return body;
}

}  // namespace

// Checks the method, then the sender, then the message, and only then picks a service by its kind.
// Each path either answers or hands the reply on; a path that did neither would leave the page
// waiting.
void MainWindow::on_bridge_request(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method == nullptr || std::string_view(method) != "POST") {
    return respond(request, 405, "Method Not Allowed", "Method Not Allowed", "text/plain",
                   {{"Allow", "POST"}, {"Cache-Control", "no-store"}});
  }
  // Shared, because a command, a dialog or the queue of waiting calls may hold the reply after
  // this method returns.
  auto reply = std::make_shared<Reply>(request);
  // Only the app's own page talks to the core.
  if (view_ == nullptr || webkit_uri_scheme_request_get_web_view(request) != view_ ||
      !is_app_uri(webkit_web_view_get_uri(view_))) {
    return reply->send(error_reply("The Lumetra shell answers only its own page"));
  }
  const std::optional<std::string> text = read_body(request);
  // Parsing without exceptions yields a discarded value for bad JSON, and an unreadable body
  // becomes null. Neither is an object, so both end in the error for a missing kind.
  const nlohmann::json message =
      text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
  // The contains test must come first, since operator[] on a const object requires the key to
  // exist.
  const nlohmann::json* kind =
      message.is_object() && message.contains("kind") ? &message["kind"] : nullptr;
  if (kind == nullptr || !kind->is_string()) {
    return reply->send(error_reply("The Lumetra shell received a message without a kind"));
  }
  const std::string& name = kind->get_ref<const std::string&>();
  // Commands go on to the dispatcher. The other kinds each need a shell permission; without it, or
  // with an unknown kind, control falls through to the refusal at the end.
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
    // Creates the event's entry on first use. It may stay behind empty after an unlisten, which is
    // why deliver_event also tests for an empty map.
    auto& ids = listeners_[event->get<std::string>()];
    if (name == "listen") {
      // One counter serves all events, so an id is not repeated between two event names.
      const std::int64_t id = next_listener_id_++;
      ids[id] = true;
      return reply->send(ok_reply(id));
    }
    const auto id = message.find("id");
    // An unknown or missing id is ignored and still answered with ok and null, so unsubscribing
    // twice does no harm.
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
  // Copied, because the message ends with the request while the call may wait or run on another
  // thread. Missing args count as an empty object.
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
  // The callback copies the reply instead of moving it, since the line after the dispatch still
  // needs it when the command name is unknown.
  const bool found = dispatcher_.dispatch_command(
      name, records::CommandArgs(std::move(args)), [reply](app::CommandResult result) mutable {
        // The body is built on whichever thread the command finishes; only the finished JSON and
        // the reply travel to the main thread.
        app::Json body =
            result ? ok_reply(std::move(*result)) : error_reply(std::move(result.error()));
        // The reply's WebKit objects live and die on the main thread.
        post_to_main_thread(
            [reply = std::move(reply), body = std::move(body)] { reply->send(body); });
      });
  if (!found) reply->send(error_reply(app::command_not_found(name)));
}

// Opens a native chooser and returns at once; the answer is sent from the response handler.
// Options of the wrong type for the title, filters or start path are skipped, not reported.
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
      // An entry without a list of extensions is left out, as a filter without patterns would
      // match no file.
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
      // The chooser takes over the new filter's floating reference, so it is not released here.
      gtk_file_chooser_add_filter(chooser, filter);
    }
  }
  if (options.is_object() && options.contains("defaultPath") &&
      options["defaultPath"].is_string()) {
    const std::filesystem::path start(options["defaultPath"].get<std::string>());
    std::error_code ec;
    // A path that is not an existing folder falls back to its parent: "/data/orders.xlsx" opens
    // "/data". A bare "orders.xlsx" has no parent, so the chooser keeps its own default.
    const auto folder = std::filesystem::is_directory(start, ec) ? start : start.parent_path();
    if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  }
  // The signal carries only one raw pointer, so the shared pointer is boxed on the heap until the
  // handler takes it over.
  auto* pending = new std::shared_ptr<Reply>(std::move(reply));
  g_signal_connect(
      dialog, "response", G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
        std::unique_ptr<std::shared_ptr<Reply>> owned(static_cast<std::shared_ptr<Reply>*>(data));
        // Stays null when the user cancels, so the page gets ok with a null value and not an
        // error.
        app::Json chosen = nullptr;
        if (response == GTK_RESPONSE_ACCEPT) {
          if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native))) {
            chosen = std::string(path);
            g_free(path);
          }
        }
        (*owned)->send(ok_reply(std::move(chosen)));
        // Drops the reference from gtk_file_chooser_native_new; no parent widget owns a native
        // dialog.
        g_object_unref(native);
      }),
      pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace lumetra::shell
