#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "commands/settings.h"
#include "state/settings_file.h"
#include "support/state_fixture.h"
#include "support/temp_dir.h"

namespace lumetra::commands {
namespace {

namespace fs = std::filesystem;
using testing::count_rows;
using testing::insert_employee;
using testing::insert_session;

constexpr const char* STORAGE_TEXT = "Không thể truy cập dữ liệu ứng dụng.";
constexpr const char* SETTINGS_TEXT =
    "Cấu hình không hợp lệ. Kiểm tra mã bàn, camera 1, thư mục lưu và giới hạn dung lượng.";
constexpr const char* CAMERA_TEXT =
    "Camera đã bật phải dùng một độ phân giải/FPS mà thiết bị hỗ trợ.";
constexpr const char* ROOTS_IN_USE_TEXT =
    "Không thể đổi thư mục khi còn video cục bộ hoặc source đang chờ xử lý. Hãy migrate/backup dữ "
    "liệu trước.";

// Lists what the test gives per device and counts the calls; unknown devices fail.
class FakeLister final : public VideoModeLister {
 public:
  std::map<std::string, std::vector<records::CameraMode>> modes;
  int calls = 0;
  std::expected<std::vector<records::CameraMode>, std::string> list_video_modes(
      const fs::path&, std::string_view device) override {
    ++calls;
    auto found = modes.find(std::string(device));
    if (found == modes.end()) return std::unexpected(std::string("device not found"));
    return found->second;
  }
};

state::CameraSettings usb(std::string device) {
  return {.enabled = true,
          .source = {state::CameraSource::Usb{std::move(device)}},
          .width = 1280,
          .height = 720,
          .fps = 15};
}

state::CameraSettings rtsp(std::string url) {
  return {.enabled = true,
          .source = {state::CameraSource::Rtsp{std::move(url), state::RtspTransport::Tcp}},
          .width = 1920,
          .height = 1080,
          .fps = 25};
}

// A started program whose running settings (and file) are valid: one table
// with a local camera and a network camera with a password; an administrator
// AD01 and a packer NV01; media tools that exist.
class SettingsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = app_.state();
    s.settings.workstations[0] = {.code = "BAN-1",
                                  .camera1 = usb("Cam A"),
                                  .camera2 = rtsp("rtsp://admin:secret@10.0.0.9:554/live")};
    ASSERT_TRUE(state::save_settings_file(app_.data_root(), s.settings));
    testing::write_file(tools_.path() / "ffmpeg", "");
    testing::write_file(tools_.path() / "ffprobe", "");
    s.recording.ffmpeg_path = tools_.path() / "ffmpeg";
    s.recording.ffprobe_path = tools_.path() / "ffprobe";
    lister_.modes["Cam A"] = {{640, 480, 30, "yuyv422"}, {1280, 720, 15, "mjpeg"}};
    insert_employee(s.pool, "AD01", "admin");
    insert_employee(s.pool, "NV01", "packer");
    sign_in("AD01");
  }

  void sign_in(const std::string& code) { app_.state().signed_in_employee->sign_in(code); }
  state::AppState& state() { return app_.state(); }
  state::AppSettings draft() { return app_.state().settings; }
  std::expected<void, std::string> save(const state::AppSettings& settings) {
    return save_settings(state(), settings, lister_);
  }
  std::int64_t audit_rows() {
    return count_rows(state().pool,
                      "SELECT count(*) FROM audit_events WHERE action = 'SETTINGS_SAVED' AND "
                      "entity_type = 'settings' AND entity_id IS NULL AND actor_employee_code = "
                      "'AD01'");
  }

  testing::StartedApp app_;
  testing::TempDir tools_;
  FakeLister lister_;
};

TEST_F(SettingsCommands, NeedsRestartFollowsTheFileAndOnlyAdministratorsSeePasswords) {
  auto runtime = get_runtime_settings(state());
  ASSERT_TRUE(runtime) << runtime.error();
  EXPECT_FALSE(runtime->needs_restart);
  EXPECT_EQ(runtime->settings, state().settings);

  state::AppSettings changed = draft();
  changed.storage.retention_days = 30;
  ASSERT_TRUE(save(changed));
  EXPECT_TRUE(get_runtime_settings(state())->needs_restart);
  EXPECT_EQ(get_settings(state())->storage.retention_days, 30u);
  EXPECT_EQ(get_runtime_settings(state())->settings.storage.retention_days, 60u);

  // A packer gets the same answer with the password hidden.
  sign_in("NV01");
  auto packer_view = get_runtime_settings(state());
  ASSERT_TRUE(packer_view);
  EXPECT_TRUE(packer_view->needs_restart);
  EXPECT_EQ(std::get<state::CameraSource::Rtsp>(
                packer_view->settings.workstations[0].camera2.source.value)
                .url,
            "rtsp://admin:***@10.0.0.9:554/live");
  EXPECT_EQ(get_settings(state()).error(), "UNAUTHORIZED");

  sign_in("AD01");
  ASSERT_TRUE(save(draft()));  // undone: the file equals the snapshot again
  EXPECT_FALSE(get_runtime_settings(state())->needs_restart);
  sign_in("NV01");
  EXPECT_FALSE(get_runtime_settings(state())->needs_restart);  // computed before masking
  EXPECT_EQ(audit_rows(), 2);
}

TEST_F(SettingsCommands, RuntimeSettingsRefusals) {
  state().signed_in_employee->sign_out();
  EXPECT_EQ(get_runtime_settings(state()).error(), "UNAUTHORIZED");
  sign_in("NV01");
  ASSERT_TRUE(
      state().pool.execute("UPDATE employees SET is_active = 0 WHERE employee_code = 'NV01'"));
  EXPECT_EQ(get_runtime_settings(state()).error(), "UNAUTHORIZED");
  sign_in("AD01");
  fs::remove(state::settings_file_path(app_.data_root()));
  EXPECT_EQ(get_runtime_settings(state()).error(), STORAGE_TEXT);
  EXPECT_EQ(get_settings(state()).error(), STORAGE_TEXT);
}

TEST_F(SettingsCommands, SaveRefusalsInOrderLeaveTheFileUntouched) {
  const fs::path base = app_.data_root() / "drafts";
  insert_session(state().pool, {.id = "done",
                                .status = "Completed",
                                .camera1_source_path = "/x/cam1.mkv",
                                .final_video_path = "/x/final.mp4"});
  insert_session(state().pool,
                 {.id = "failed", .status = "ProcessingFailed", .camera1_source_path = "/x/c.mkv"});
  struct Case {
    const char* name;
    std::function<void(state::AppSettings&)> change;
    std::string error;
  };
  const std::string distinct =
      "Cần chọn hai thiết bị camera khác nhau. Một camera không thể ghi thành hai luồng độc lập.";
  const std::string separate = "Thư mục tạm và thư mục video phải tách biệt, không được lồng nhau.";
  const std::vector<Case> cases = {
      // The duplicate comes first, even with roots that would be refused later.
      {"duplicate source",
       [&](auto& s) {
         s.workstations.push_back({.code = "BAN-2", .camera1 = usb(" cam a ")});
         s.storage.video_root = s.storage.temp_root;
       },
       distinct},
      {"invalid code", [](auto& s) { s.workstations[0].code = " "; }, SETTINGS_TEXT},
      {"equal roots", [](auto& s) { s.storage.video_root = s.storage.temp_root; }, separate},
      {"nested roots",
       [&](auto& s) {
         s.storage.temp_root = base / "v" / "temp";
         s.storage.video_root = base / "v";
       },
       separate},
      {"ffmpeg missing", [&](auto&) { fs::remove(tools_.path() / "ffmpeg"); },
       "Không tìm thấy FFmpeg đi kèm ứng dụng."},
      {"ffprobe missing", [&](auto&) { fs::remove(tools_.path() / "ffprobe"); },
       "Không tìm thấy FFprobe đi kèm ứng dụng."},
      {"mode not listed", [](auto& s) { s.workstations[0].camera1.fps = 30; }, CAMERA_TEXT},
      {"device not listed", [](auto& s) { s.workstations[0].camera1 = usb("Cam Z"); }, CAMERA_TEXT},
      {"video root with a local video", [&](auto& s) { s.storage.video_root = base / "videos2"; },
       ROOTS_IN_USE_TEXT},
      {"temp root with a waiting source", [&](auto& s) { s.storage.temp_root = base / "temp2"; },
       ROOTS_IN_USE_TEXT},
  };
  const std::string before = testing::read_file(state::settings_file_path(app_.data_root()));
  for (const Case& c : cases) {
    testing::write_file(tools_.path() / "ffmpeg", "");
    testing::write_file(tools_.path() / "ffprobe", "");
    state::AppSettings settings = draft();
    c.change(settings);
    auto saved = save(settings);
    ASSERT_FALSE(saved) << c.name;
    EXPECT_EQ(saved.error(), c.error) << c.name;
  }
  EXPECT_EQ(testing::read_file(state::settings_file_path(app_.data_root())), before);
  EXPECT_EQ(audit_rows(), 0);
}

// An enabled network camera must have an address FFmpeg may open as a camera
// stream; the refusal names the table and the camera, and writes nothing.
TEST_F(SettingsCommands, AddressesThatAreNoCameraStreamAreRefused) {
  const std::string refusal_end =
      " không hợp lệ: địa chỉ phải bắt đầu bằng rtsp:// hoặc rtsps://, không chứa ký tự điều khiển "
      "và dài tối đa 2048 ký tự.";
  const std::string before = testing::read_file(state::settings_file_path(app_.data_root()));
  for (const std::string& url :
       {std::string("http://127.0.0.1:8080/cam1"), std::string("file:/etc/passwd"),
        std::string("rtsp://10.0.0.9/live\nOPTIONS * RTSP/1.0"),
        "rtsp://10.0.0.9/" + std::string(10 * 1024, 'a')}) {
    SCOPED_TRACE(url.substr(0, 40));
    state::AppSettings settings = draft();
    settings.workstations[0].camera2 = rtsp(url);
    auto saved = save(settings);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Địa chỉ RTSP của camera 2 ở bàn BAN-1" + refusal_end);
  }
  EXPECT_EQ(testing::read_file(state::settings_file_path(app_.data_root())), before);
  EXPECT_EQ(audit_rows(), 0);

  // Camera 1 of a second table is named as such.
  state::AppSettings second = draft();
  second.workstations.push_back({.code = "BAN-2", .camera1 = rtsp("file:/etc/passwd")});
  auto refused = save(second);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Địa chỉ RTSP của camera 1 ở bàn BAN-2" + refusal_end);

  // A camera that is switched off is not opened, so its address does not block.
  state::AppSettings off = draft();
  off.workstations[0].camera2 = rtsp("http://127.0.0.1:8080/cam1");
  off.workstations[0].camera2.enabled = false;
  EXPECT_TRUE(save(off).has_value());
}

TEST_F(SettingsCommands, OnlyAChangedRootInUseBlocks) {
  insert_session(state().pool,
                 {.id = "waiting", .status = "Processing", .camera1_source_path = "/x/cam1.mkv"});
  insert_session(state().pool,
                 {.id = "done", .status = "Completed", .camera1_source_path = "/x/cam1.mkv"});
  // Waiting sources do not block a new video root; a completed session with
  // paths but no final video blocks nothing.
  state::AppSettings settings = draft();
  settings.storage.video_root = app_.data_root() / "videos2";
  ASSERT_TRUE(save(settings));
  // The same root spelled with a trailing separator is no change.
  settings.storage.temp_root = state().settings.storage.temp_root.native() + "/";
  ASSERT_TRUE(save(settings));
  EXPECT_EQ(audit_rows(), 2);
}

TEST_F(SettingsCommands, RefusedCallerTouchesNothing) {
  const fs::path new_root = app_.data_root() / "never";
  state::AppSettings settings = draft();
  settings.storage.video_root = new_root;
  for (const char* code : {"NV01", "NOBODY"}) {
    sign_in(code);
    EXPECT_EQ(save(settings).error(), "UNAUTHORIZED");
    EXPECT_EQ(validate_storage_roots(state(), settings).error(), "UNAUTHORIZED");
  }
  EXPECT_FALSE(fs::exists(new_root));
  EXPECT_EQ(lister_.calls, 0);
}

TEST_F(SettingsCommands, MissingFfmpegIsReportedBeforeAnyCameraIsListed) {
  fs::remove(tools_.path() / "ffmpeg");
  EXPECT_EQ(save(draft()).error(), "Không tìm thấy FFmpeg đi kèm ứng dụng.");
  EXPECT_EQ(lister_.calls, 0);
  // Checking the roots needs no media tool.
  auto check = validate_storage_roots(state(), draft());
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(check->video_root, state().settings.storage.video_root.native());
}

TEST_F(SettingsCommands, SavedFileIsTheDraftAndTheSnapshotStays) {
  state::AppSettings settings = draft();
  settings.workstations.push_back({.code = "BAN-2", .camera1 = rtsp("rtsp://u:p@10.0.0.10/1")});
  settings.processing.crf = 23;
  const state::AppSettings running = state().settings;
  ASSERT_TRUE(save(settings));
  auto stored = state::load_settings_file(app_.data_root());
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, settings);
  EXPECT_EQ(state().settings, running);
  EXPECT_FALSE(fs::exists(app_.data_root() / "config" / "settings.json.tmp"));
  EXPECT_EQ(audit_rows(), 1);
}

}  // namespace
}  // namespace lumetra::commands
