#include "app/app_config.h"

#include <algorithm>
#include <cmath>

namespace lumetra::app {

namespace {

// The page may load its own files, live previews through the local-file
// protocol and camera test frames as data URLs; nothing else. The bridge is a
// path of the app origin itself, so connect-src needs no more than 'self'. The
// style element's nonce stays out of style-src: a nonce there would switch
// 'unsafe-inline' off and strip the splash of its style attributes.
constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; "
    "img-src 'self' lumetra-file://localhost data:; "
    "style-src 'self' 'unsafe-inline'; "
    "script-src 'self'; "
    "connect-src 'self';";

struct Rgba {
  std::uint8_t r, g, b, a;
};

constexpr Rgba ORANGE{0xFF, 0x6A, 0x00, 0xFF};
constexpr Rgba ORANGE_DARK{0xC9, 0x4F, 0x00, 0xFF};
constexpr Rgba RING{0xFF, 0xF8, 0xF3, 0xFF};
constexpr Rgba LENS{0x17, 0x1B, 0x22, 0xFF};
constexpr Rgba WHITE{0xFF, 0xFF, 0xFF, 0xFF};
constexpr Rgba CLEAR{0, 0, 0, 0};

bool inside_rounded_rect(double x, double y, double left, double top, double right, double bottom,
                         double radius) {
  if (x < left || x > right || y < top || y > bottom) return false;
  const double cx = std::clamp(x, left + radius, right - radius);
  const double cy = std::clamp(y, top + radius, bottom - radius);
  return std::hypot(x - cx, y - cy) <= radius;
}

// The splash's camera-and-parcel glyph, drawn at 32 x 32 for the window icon.
Rgba icon_pixel(int px, int py) {
  const double x = px + 0.5;
  const double y = py + 0.5;
  const double lens = std::hypot(x - 16.0, y - 15.0);
  // Parcel over the lower part of the body.
  if (x >= 9.5 && x <= 22.5 && y >= 22.0 && y <= 30.5) return x >= 16.0 ? ORANGE_DARK : WHITE;
  if (lens <= 3.8) return LENS;
  if (lens <= 6.8) return RING;
  if (inside_rounded_rect(x, y, 1.5, 6.5, 30.5, 26.5, 5.0)) return ORANGE;
  if (inside_rounded_rect(x, y, 11.0, 3.5, 21.0, 8.0, 1.5)) return ORANGE;
  return CLEAR;
}

WindowIcon render_window_icon() {
  WindowIcon icon{};
  for (int y = 0; y < WINDOW_ICON_SIZE; ++y) {
    for (int x = 0; x < WINDOW_ICON_SIZE; ++x) {
      const Rgba p = icon_pixel(x, y);
      const std::size_t at = static_cast<std::size_t>(y * WINDOW_ICON_SIZE + x) * 4;
      icon[at] = p.r;
      icon[at + 1] = p.g;
      icon[at + 2] = p.b;
      icon[at + 3] = p.a;
    }
  }
  return icon;
}

}  // namespace

bool Permissions::allows(ShellService service) const {
  return std::find(services.begin(), services.end(), service) != services.end();
}

std::string_view content_security_policy() {
  return CONTENT_SECURITY_POLICY;
}

const WindowIcon& default_window_icon() {
  static const WindowIcon icon = render_window_icon();
  return icon;
}

AppContext build_app_context(AssetTable assets) {
  AppContext context;
  context.identity = {"Lumetra", LUMETRA_VERSION, "com.orbinwerks.lumetra"};

  WindowConfig& window = context.main_window;
  window.label = "main";
  window.start_page = "index.html";
  window.title = "Quản lý đóng gói";
  window.width = 1200.0;
  window.height = 780.0;
  window.min_width = 900.0;
  window.min_height = 640.0;

  context.security.content_security_policy = std::string(CONTENT_SECURITY_POLICY);
  context.permissions = {"main",
                         {ShellService::OpenDialog, ShellService::Version, ShellService::Events}};
  context.bundle = {"http://localhost:1420/",
                    "../dist",
                    {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                     "icons/icon.icns", "icons/icon.ico"},
                    {"binaries/ffmpeg", "binaries/ffprobe"}};
  context.default_icon = &default_window_icon();
  context.assets = assets;
  return context;
}

}  // namespace lumetra::app
