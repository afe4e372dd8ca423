#pragma once
// The application context: everything the desktop shell is given before it
// opens the window, fixed when the program is built.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::app {

// One built UI file, Brotli-compressed at build time. `path` is absolute
// ("/index.html", "/assets/..."), decoded UTF-8.
struct EmbeddedAsset {
  std::string_view path;
  std::span<const unsigned char> compressed;
  std::size_t size = 0;  // bytes once decompressed
};

using AssetTable = std::span<const EmbeddedAsset>;

struct AppIdentity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

struct WindowConfig {
  std::string label;
  std::string start_page;
  std::string title;
  double width = 0;
  double height = 0;
  double min_width = 0;
  double min_height = 0;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool drag_drop_handled_by_shell = true;
  bool zoom_hotkeys = false;
};

// The shell services the page of the main window may call besides commands.
enum class ShellService { OpenDialog, Version, Events };

struct Permissions {
  std::string window_label;
  std::vector<ShellService> services;
  bool allows(ShellService service) const;
};

struct SecurityConfig {
  std::string content_security_policy;
  // Folders the local-file protocol may serve from. Empty until set-up adds the
  // temporary recording root.
  std::vector<std::string> local_file_scope;
};

struct BundleConfig {
  std::string dev_url;
  std::string frontend_dist;
  std::vector<std::string> icons;
  std::vector<std::string> external_binaries;
};

inline constexpr int WINDOW_ICON_SIZE = 32;
using WindowIcon = std::array<std::uint8_t, WINDOW_ICON_SIZE * WINDOW_ICON_SIZE * 4>;

struct AppContext {
  AppIdentity identity;
  WindowConfig main_window;
  SecurityConfig security;
  Permissions permissions;
  BundleConfig bundle;
  const WindowIcon* default_icon = nullptr;  // 8-bit RGBA, rows top to bottom
  AssetTable assets;
};

// Scheme of the app origin and of the local-file protocol.
inline constexpr std::string_view APP_SCHEME = "lumetra";
inline constexpr std::string_view APP_ORIGIN = "lumetra://localhost";
inline constexpr std::string_view LOCAL_FILE_SCHEME = "lumetra-file";
inline constexpr std::string_view LOCAL_FILE_ORIGIN = "lumetra-file://localhost";
// The page posts its bridge messages to this path of the app origin and reads
// the answer from the response body.
inline constexpr std::string_view BRIDGE_PATH = "/bridge";

// The policy text that every page response carries.
std::string_view content_security_policy();

// The compiled-in default window icon.
const WindowIcon& default_window_icon();

AppContext build_app_context(AssetTable assets);

}  // namespace lumetra::app
