#include "commands/settings_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "settings_test_support.h"
#include "state/settings_json.h"
#include "state/settings_validation.h"
#include "support/temp_dir.h"

namespace lumetra::commands {
namespace {

namespace fs = std::filesystem;
using lumetra::testing::TempDir;
using state::AppSettings;
using state::test::rtsp_camera;
using state::test::usb_camera;
using state::test::valid_settings;

const std::string SETTINGS_MESSAGE =
    "Cấu hình không hợp lệ. Kiểm tra mã bàn, camera 1, thư mục lưu và giới hạn dung lượng.";
const std::string CAMERA_MESSAGE =
    "Camera đã bật phải dùng một độ phân giải/FPS mà thiết bị hỗ trợ.";

struct RootsCase {
  const char* name;
  std::function<void(const fs::path& base, AppSettings&)> change;
  std::optional<std::string> error;  // none: the check passes
};

TEST(CheckStorageRoots, RefusesWhatCannotBeSeparateRoots) {
  const std::vector<RootsCase> cases = {
      {"default roots", [](const fs::path&, AppSettings&) {}, std::nullopt},
      {"sibling whose name extends the other's",
       [](const fs::path& b, AppSettings& s) {
         s.storage.temp_root = b / "videos2";
         s.storage.video_root = b / "videos";
       },
       std::nullopt},
      {"same folder",
       [](const fs::path& b, AppSettings& s) {
         s.storage.temp_root = s.storage.video_root = b / "x";
       },
       std::string(SEPARATE_ROOTS_MESSAGE)},
      {"same folder spelled differently",
       [](const fs::path& b, AppSettings& s) {
         s.storage.temp_root = b / "x";
         s.storage.video_root = b / "." / "x" / "";
       },
       std::string(SEPARATE_ROOTS_MESSAGE)},
      {"video root inside temporary root",
       [](const fs::path& b, AppSettings& s) {
         s.storage.temp_root = b / "t";
         s.storage.video_root = b / "t" / "v";
       },
       std::string(SEPARATE_ROOTS_MESSAGE)},
      {"temporary root inside video root",
       [](const fs::path& b, AppSettings& s) {
         s.storage.temp_root = b / "v" / "t";
         s.storage.video_root = b / "v";
       },
       std::string(SEPARATE_ROOTS_MESSAGE)},
      {"video root a link into the temporary root",
       [](const fs::path& b, AppSettings& s) {
         fs::create_directories(b / "t" / "inner");
         fs::create_directory_symlink(b / "t" / "inner", b / "link");
         s.storage.temp_root = b / "t";
         s.storage.video_root = b / "link";
       },
       std::string(SEPARATE_ROOTS_MESSAGE)},
      {"empty video root", [](const fs::path&, AppSettings& s) { s.storage.video_root.clear(); },
       std::string(SEPARATE_ROOTS_MESSAGE)},
      {"two enabled cameras on one device",
       [](const fs::path&, AppSettings& s) { s.workstations[0].camera2 = usb_camera("CAM A "); },
       std::string(DISTINCT_CAMERAS_MESSAGE)},
      {"validation failure", [](const fs::path&, AppSettings& s) { s.processing.crf = 0; },
       SETTINGS_MESSAGE},
      {"validation failure of the write test",
       [](const fs::path& b, AppSettings& s) {
         lumetra::testing::write_file(b / "file", "");
         s.storage.temp_root = b / "file" / "t";
       },
       SETTINGS_MESSAGE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    const fs::path base = fs::canonical(temp.path());
    AppSettings settings = valid_settings(base);
    c.change(base, settings);
    auto check = check_storage_roots(settings);
    if (c.error) {
      ASSERT_FALSE(check);
      EXPECT_EQ(check.error(), *c.error);
    } else {
      ASSERT_TRUE(check) << check.error();
      EXPECT_EQ(check->temp_root, settings.storage.temp_root.string());
      EXPECT_EQ(check->video_root, settings.storage.video_root.string());
      EXPECT_GT(check->temp_free_bytes, 0u);
      EXPECT_GT(check->video_free_bytes, 0u);
    }
  }
}

TEST(CheckStorageRoots, ReportsRootsAsConfigured) {
  TempDir temp;
  const fs::path previous = fs::current_path();
  fs::current_path(temp.path());
  AppSettings settings = valid_settings(temp.path());
  settings.storage.temp_root = "./rec/../rec-temp";
  settings.storage.video_root = fs::path("videos\xff");
  auto check = check_storage_roots(settings);
  fs::current_path(previous);
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(check->temp_root, "./rec/../rec-temp");
  EXPECT_EQ(check->video_root, "videos\xEF\xBF\xBD");
}

TEST(StorageRootFreeBytes, FailsWithTheUserMessage) {
  TempDir temp;
  EXPECT_TRUE(storage_root_free_bytes(temp.path()));
  auto missing = storage_root_free_bytes(temp.path() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), FREE_SPACE_MESSAGE);
}

TEST(RequireMediaTools, BothExecutablesMustBeFiles) {
  TempDir temp;
  const fs::path ffmpeg = temp.path() / "ffmpeg";
  const fs::path ffprobe = temp.path() / "ffprobe";
  lumetra::testing::write_file(ffmpeg, "");
  lumetra::testing::write_file(ffprobe, "");
  const fs::path folder = temp.path();
  const fs::path missing = temp.path() / "nothing";
  const struct {
    std::optional<fs::path> ffmpeg, ffprobe;
    std::optional<std::string_view> error;
  } cases[] = {
      {ffmpeg, ffprobe, std::nullopt},
      {std::nullopt, ffprobe, FFMPEG_MISSING_MESSAGE},
      {missing, ffprobe, FFMPEG_MISSING_MESSAGE},
      {folder, ffprobe, FFMPEG_MISSING_MESSAGE},
      {std::nullopt, std::nullopt, FFMPEG_MISSING_MESSAGE},
      {ffmpeg, std::nullopt, FFPROBE_MISSING_MESSAGE},
      {ffmpeg, folder, FFPROBE_MISSING_MESSAGE},
  };
  for (const auto& c : cases) {
    auto tools = require_media_tools(c.ffmpeg, c.ffprobe);
    if (c.error) {
      ASSERT_FALSE(tools);
      EXPECT_EQ(tools.error(), *c.error);
    } else {
      ASSERT_TRUE(tools);
      EXPECT_EQ(tools->ffmpeg, ffmpeg);
      EXPECT_EQ(tools->ffprobe, ffprobe);
    }
  }
}

// Answers listings from a table of device names; records every call.
class FakeModeLister : public VideoModeLister {
 public:
  std::expected<std::vector<records::CameraMode>, std::string> list_video_modes(
      const fs::path& ffmpeg, std::string_view device) override {
    calls.emplace_back(ffmpeg, std::string(device));
    auto found = modes.find(std::string(device));
    if (found == modes.end()) return std::unexpected(std::string("no supported video modes found"));
    return found->second;
  }
  std::map<std::string, std::vector<records::CameraMode>> modes;
  std::vector<std::pair<fs::path, std::string>> calls;
};

records::CameraMode mode(std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                         std::string format = "mjpeg") {
  records::CameraMode m;
  m.width = width;
  m.height = height;
  m.fps = fps;
  m.format = std::move(format);
  return m;
}

TEST(CheckUsbCameraModes, EveryEnabledUsbCameraNeedsItsExactMode) {
  AppSettings settings = valid_settings("/unused");
  settings.workstations[0].camera1 = usb_camera("  Cam A ");  // 1280x720 at 15
  settings.workstations[0].camera2 = rtsp_camera("rtsp://cam/1");
  settings.workstations.push_back(
      state::Workstation{"BAN-2", usb_camera("Cam B", false), usb_camera("Cam C")});

  const struct {
    const char* name;
    std::vector<records::CameraMode> cam_a, cam_c;
    bool list_c;
    std::optional<std::string> error;
    size_t calls;
  } cases[] = {
      {"both listed, format ignored",
       {mode(640, 480, 30), mode(1280, 720, 15, "yuyv422")},
       {mode(1280, 720, 15)},
       true,
       std::nullopt,
       2},
      {"fps differs", {mode(1280, 720, 30)}, {mode(1280, 720, 15)}, true, CAMERA_MESSAGE, 1},
      {"size differs", {mode(1280, 720, 15)}, {mode(720, 1280, 15)}, true, CAMERA_MESSAGE, 2},
      {"empty list", {}, {mode(1280, 720, 15)}, true, CAMERA_MESSAGE, 1},
      {"listing fails", {mode(1280, 720, 15)}, {}, false, CAMERA_MESSAGE, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeModeLister lister;
    lister.modes["Cam A"] = c.cam_a;
    if (c.list_c) lister.modes["Cam C"] = c.cam_c;
    auto checked = check_usb_camera_modes(settings, "/opt/ffmpeg", lister);
    if (c.error) {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error(), *c.error);
    } else {
      EXPECT_TRUE(checked);
    }
    // Trimmed device names, in workstation order; rtsp and disabled cameras never listed.
    ASSERT_EQ(lister.calls.size(), c.calls);
    EXPECT_EQ(lister.calls[0], (std::pair<fs::path, std::string>{"/opt/ffmpeg", "Cam A"}));
    if (c.calls > 1) {
      EXPECT_EQ(lister.calls[1].second, "Cam C");
    }
  }
}

TEST(SettingsReplies, CompactJsonInFieldOrder) {
  auto check = encode_storage_roots_check(
      StorageRootsCheck{"C:\\rec \"tmp\"", "/videos", 18446744073709551615ull, 0});
  ASSERT_TRUE(check);
  EXPECT_EQ(*check, R"({"tempRoot":"C:\\rec \"tmp\"","videoRoot":"/videos",)"
                    R"("tempFreeBytes":18446744073709551615,"videoFreeBytes":0})");

  AppSettings settings = valid_settings("/data");
  auto runtime = encode_runtime_settings(RuntimeSettings{settings, true});
  ASSERT_TRUE(runtime);
  EXPECT_EQ(*runtime,
            R"({"settings":)" + *state::settings_to_json(settings) + R"(,"needsRestart":true})");
}

}  // namespace
}  // namespace lumetra::commands
