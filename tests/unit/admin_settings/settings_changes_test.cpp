#include "application/settings/changes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "application/settings/backup.h"

namespace lumetra::application {
namespace {

state::AppSettings base_settings() {
  state::AppSettings settings = state::default_settings("/data");
  settings.storage.temp_root = "C:\\Lumetra\\temp";
  settings.storage.video_root = "C:\\Lumetra\\videos";
  settings.workstations[0].camera2.source.value =
      state::CameraSource::Rtsp{"rtsp://admin:secret@10.0.0.9:554/live", state::RtspTransport::Tcp};
  return settings;
}

TEST(SettingsDiffer, EveryFieldCountsButRootSpelling) {
  struct Case {
    const char* name;
    std::function<void(state::AppSettings&)> change;
    bool differs;
  };
  const Case cases[] = {
      {"nothing", [](auto&) {}, false},
      {"trailing separator", [](auto& s) { s.storage.video_root = "C:\\Lumetra\\videos\\"; },
       false},
      {"forward slashes", [](auto& s) { s.storage.temp_root = "C:/Lumetra/temp"; }, false},
      {"doubled separator", [](auto& s) { s.storage.temp_root = "C:\\\\Lumetra\\temp"; }, false},
      {"dot-dot kept", [](auto& s) { s.storage.temp_root = "C:\\Lumetra\\x\\..\\temp"; }, true},
      {"other root", [](auto& s) { s.storage.video_root = "D:\\videos"; }, true},
      {"relative root", [](auto& s) { s.storage.video_root = "Lumetra\\videos"; }, true},
      {"root letter case", [](auto& s) { s.storage.video_root = "C:\\lumetra\\videos"; }, true},
      {"retention", [](auto& s) { s.storage.retention_days += 1; }, true},
      {"free space", [](auto& s) { s.storage.min_free_space_gb += 1; }, true},
      {"code case", [](auto& s) { s.workstations[0].code = "unconfigured"; }, true},
      {"workstation added", [](auto& s) { s.workstations.push_back(s.workstations[0]); }, true},
      {"camera fps", [](auto& s) { s.workstations[0].camera1.fps += 1; }, true},
      {"transport",
       [](auto& s) {
         std::get<state::CameraSource::Rtsp>(s.workstations[0].camera2.source.value).transport =
             state::RtspTransport::Udp;
       },
       true},
      {"source kind",
       [](auto& s) { s.workstations[0].camera2.source.value = state::CameraSource::Usb{}; }, true},
      {"upscale", [](auto& s) { s.processing.upscale_to_height = 1080; }, true},
      {"enhance", [](auto& s) { s.processing.enhance = "auto"; }, true},
  };
  for (const Case& c : cases) {
    state::AppSettings changed = base_settings();
    c.change(changed);
    EXPECT_EQ(settings_differ(base_settings(), changed), c.differs) << c.name;
    EXPECT_EQ(settings_differ(changed, base_settings()), c.differs) << c.name;
  }
}

TEST(StorageRootsChangeBlocked, OnlyAChangedRootInUseBlocks) {
  const state::AppSettings current = base_settings();
  state::AppSettings new_video = current;
  new_video.storage.video_root = "D:\\videos";
  state::AppSettings new_temp = current;
  new_temp.storage.temp_root = "D:\\temp";
  state::AppSettings same_spelled_otherwise = current;
  same_spelled_otherwise.storage.video_root = "C:/Lumetra/videos/";
  same_spelled_otherwise.storage.temp_root = "C:/Lumetra/temp/";

  EXPECT_TRUE(storage_roots_change_blocked(current, new_video, 1, 0));
  EXPECT_FALSE(storage_roots_change_blocked(current, new_video, 0, 5));
  EXPECT_TRUE(storage_roots_change_blocked(current, new_temp, 0, 1));
  EXPECT_FALSE(storage_roots_change_blocked(current, new_temp, 5, 0));
  EXPECT_FALSE(storage_roots_change_blocked(current, same_spelled_otherwise, 9, 9));
  EXPECT_FALSE(storage_roots_change_blocked(current, current, 9, 9));
}

TEST(MaskCameraPasswords, EveryRtspCameraOfEveryWorkstation) {
  state::AppSettings settings = base_settings();
  settings.workstations.push_back(settings.workstations[0]);
  settings.workstations[1].camera1.source.value =
      state::CameraSource::Rtsp{"rtsp://u:pw@h/1", state::RtspTransport::Udp};
  settings.workstations[1].camera1.enabled = false;  // disabled cameras hold secrets too
  const state::AppSettings masked = mask_camera_passwords(settings);

  state::AppSettings expected = settings;
  for (auto& workstation : expected.workstations) {
    std::get<state::CameraSource::Rtsp>(workstation.camera2.source.value).url =
        "rtsp://admin:***@10.0.0.9:554/live";
  }
  std::get<state::CameraSource::Rtsp>(expected.workstations[1].camera1.source.value).url =
      "rtsp://u:***@h/1";
  EXPECT_EQ(masked, expected);
}

TEST(IsBackupFile, ExactlyTheDbExtension) {
  const std::pair<const char*, bool> cases[] = {
      {"app-1734567890.db", true}, {"app.db", true},     {"aa.db", true},
      {"x.tar.db", true},          {".db", false},       {"app-1734567890.db.tmp", false},
      {"app.DB", false},           {"app.db.", false},   {"db", false},
      {"notes.txt", false},        {"app-1.dbx", false}, {"..db", true},
  };
  for (const auto& [name, accepted] : cases) EXPECT_EQ(is_backup_file(name), accepted) << name;
}

}  // namespace
}  // namespace lumetra::application
