#include "app/app_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/app_config_assets.h"
#include "app/app_config_local_files.h"
#include "support/temp_dir.h"

namespace lumetra::app {
namespace {

namespace fs = std::filesystem;

TEST(AppConfigTest, ContextHoldsTheFixedIdentityWindowAndPolicy) {
  const unsigned char bytes[] = {1};
  const EmbeddedAsset assets[] = {{"/index.html", bytes, 1}};
  const AppContext context = build_app_context(assets);
  EXPECT_EQ(context.identity.product_name, "Lumetra");
  EXPECT_EQ(context.identity.version, "0.4.0");
  EXPECT_EQ(context.identity.identifier, "com.orbinwerks.lumetra");
  EXPECT_EQ(context.main_window.label, "main");
  EXPECT_EQ(context.main_window.title, "Quản lý đóng gói");
  EXPECT_EQ(context.main_window.start_page, "index.html");
  EXPECT_EQ(context.main_window.width, 1200.0);
  EXPECT_EQ(context.main_window.height, 780.0);
  EXPECT_EQ(context.main_window.min_width, 900.0);
  EXPECT_EQ(context.main_window.min_height, 640.0);
  EXPECT_EQ(context.security.content_security_policy,
            "default-src 'self'; img-src 'self' lumetra-file://localhost data:; "
            "style-src 'self' 'unsafe-inline'; script-src 'self'; connect-src 'self';");
  EXPECT_TRUE(context.security.local_file_scope.empty());
  EXPECT_TRUE(context.permissions.allows(ShellService::OpenDialog));
  EXPECT_EQ(context.bundle.external_binaries,
            (std::vector<std::string>{"binaries/ffmpeg", "binaries/ffprobe"}));
  EXPECT_EQ(context.assets.size(), 1u);
  ASSERT_NE(context.default_icon, nullptr);
  EXPECT_EQ(context.default_icon->size(), 4096u);
  // The icon is drawn, not blank: opaque brand orange and transparent corners.
  const auto& icon = *context.default_icon;
  EXPECT_EQ(icon[3], 0);
  bool orange = false;
  for (std::size_t i = 0; i < icon.size(); i += 4) {
    orange = orange ||
             (icon[i] == 0xFF && icon[i + 1] == 0x6A && icon[i + 2] == 0 && icon[i + 3] == 0xFF);
  }
  EXPECT_TRUE(orange);
}

TEST(AppConfigAssetsTest, PercentDecoding) {
  struct Case {
    const char* text;
    std::optional<std::string> decoded;
  };
  const Case cases[] = {
      {"/assets/a.js", "/assets/a.js"},
      {"/lumetra-banner-vu%C3%B4ng-BtHkEQmN.png", "/lumetra-banner-vuông-BtHkEQmN.png"},
      {"%2fvar%2Flib", "/var/lib"},
      {"a%20b%25", "a b%"},
      {"%", std::nullopt},
      {"%4", std::nullopt},
      {"%G0", std::nullopt},
      {"a%00b", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(percent_decode(c.text), c.decoded);
  }
}

TEST(AppConfigAssetsTest, FindsFilesByDecodedPathOnly) {
  const unsigned char bytes[] = {1};
  const EmbeddedAsset assets[] = {{"/index.html", bytes, 1},
                                  {"/assets/lumetra-poster-dọc-DPUUFZAV.png", bytes, 1},
                                  {"/assets/index-CWTBzjr2.js", bytes, 1}};
  EXPECT_EQ(find_asset(assets, "/"), &assets[0]);
  EXPECT_EQ(find_asset(assets, "/index.html"), &assets[0]);
  EXPECT_EQ(find_asset(assets, "/assets/lumetra-poster-d%E1%BB%8Dc-DPUUFZAV.png"), &assets[1]);
  EXPECT_EQ(find_asset(assets, "/assets/index-CWTBzjr2.js"), &assets[2]);
  for (const char* unknown :
       {"", "/missing.js", "/assets/", "/INDEX.HTML", "index.html", "/index.html/", "/%zz"}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(find_asset(assets, unknown), nullptr);
  }
}

TEST(AppConfigAssetsTest, ContentTypesFollowTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-X.js", "text/javascript"},
      {"/assets/index-X.css", "text/css"},
      {"/assets/a.PNG", "image/png"},
      {"/assets/a.svg", "image/svg+xml"},
      {"/a.jpg", "image/jpeg"},
      {"/assets.d/file", "application/octet-stream"},
      {"/x.unknown", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

class LocalFilesTest : public ::testing::Test {
 protected:
  static constexpr const char* SESSION = "3f2c1a9e-8b7d-4c6e-9f10-112233445566";

  void SetUp() override {
    temp_root = dir.path() / "temp";
    session = temp_root / SESSION;
    fs::create_directories(session);
    fs::create_directories(dir.path() / "videos");
    testing::write_file(session / "cam1-preview.jpg", "jpeg1");
    testing::write_file(session / "cam2-preview.jpg", "jpeg2");
    testing::write_file(session / "ffmpeg-cam1.log", "rtsp://user:secret@cam");
    testing::write_file(dir.path() / "videos" / "cam1-preview.jpg", "final");
    fs::create_directories(session / "nested");
    testing::write_file(session / "nested" / "cam1-preview.jpg", "nested");
    fs::create_directories(temp_root / "not-a-session");
    testing::write_file(temp_root / "not-a-session" / "cam1-preview.jpg", "x");
    scope = {temp_root.string()};
  }

  static std::string url_path(const fs::path& path) {
    std::string out = "/";
    for (unsigned char c : path.string()) {
      if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
        out += static_cast<char>(c);
      } else {
        char buffer[4];
        std::snprintf(buffer, sizeof buffer, "%%%02X", c);
        out += buffer;
      }
    }
    return out;
  }

  testing::TempDir dir;
  fs::path temp_root;
  fs::path session;
  std::vector<std::string> scope;
};

TEST_F(LocalFilesTest, ServesOnlyPreviewsDirectlyInsideASessionFolder) {
  EXPECT_EQ(resolve_local_file_request(scope, url_path(session / "cam1-preview.jpg")),
            fs::canonical(session / "cam1-preview.jpg"));
  EXPECT_EQ(resolve_local_file_request(scope, url_path(session / "cam2-preview.jpg")),
            fs::canonical(session / "cam2-preview.jpg"));

  fs::create_symlink(session / "ffmpeg-cam1.log", session / "linked");
  const fs::path refused[] = {
      session / "ffmpeg-cam1.log",
      session / "cam3-preview.jpg",
      session / "nested" / "cam1-preview.jpg",
      temp_root / "not-a-session" / "cam1-preview.jpg",
      dir.path() / "videos" / "cam1-preview.jpg",
      session / ".." / ".." / "videos" / "cam1-preview.jpg",
      session / "linked",
  };
  for (const fs::path& path : refused) {
    SCOPED_TRACE(path.string());
    EXPECT_EQ(resolve_local_file_request(scope, url_path(path)), std::nullopt);
  }
  EXPECT_EQ(resolve_local_file_request(scope, "/cam1-preview.jpg"), std::nullopt);
  EXPECT_EQ(resolve_local_file_request(scope, "/%ZZ"), std::nullopt);
}

TEST_F(LocalFilesTest, APreviewLinkedToAnotherFileIsRefused) {
  fs::remove(session / "cam2-preview.jpg");
  fs::create_symlink(session / "ffmpeg-cam1.log", session / "cam2-preview.jpg");
  EXPECT_EQ(resolve_local_file_request(scope, url_path(session / "cam2-preview.jpg")),
            std::nullopt);
}

TEST_F(LocalFilesTest, NothingIsServedOutsideTheScope) {
  EXPECT_EQ(resolve_local_file_request({}, url_path(session / "cam1-preview.jpg")), std::nullopt);
  const std::vector<std::string> other = {(dir.path() / "videos").string()};
  EXPECT_EQ(resolve_local_file_request(other, url_path(session / "cam1-preview.jpg")),
            std::nullopt);
  // The scope is the temporary root itself, not a folder that merely starts like it.
  fs::create_directories(dir.path() / "temp2" / SESSION);
  testing::write_file(dir.path() / "temp2" / SESSION / "cam1-preview.jpg", "x");
  EXPECT_EQ(resolve_local_file_request(
                scope, url_path(dir.path() / "temp2" / SESSION / "cam1-preview.jpg")),
            std::nullopt);
}

}  // namespace
}  // namespace lumetra::app
