#include "state/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "settings_test_support.h"
#include "state/settings_json.h"
#include "support/temp_dir.h"

namespace lumetra::state {
namespace {

namespace fs = std::filesystem;
using lumetra::testing::read_file;
using lumetra::testing::TempDir;
using lumetra::testing::write_file;
using test::rtsp_camera;
using test::usb_camera;
using test::valid_settings;

const fs::path FIXTURES = fs::path(LUMETRA_FIXTURES_DIR) / "settings";

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// A data root with its `config` folder, as the start-up leaves it.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(root() / "config"); }
  fs::path root() const { return temp_.path() / "Corvantis"; }
  fs::path file() const { return root() / "config" / "settings.json"; }
  fs::path temp_file() const { return root() / "config" / "settings.json.tmp"; }
  TempDir temp_;
};

TEST_F(SettingsFile, FirstStartWritesTheDefaultsAndReadsThemBack) {
  auto settings = load_or_create_settings(root());
  ASSERT_TRUE(settings) << settings.error().message;
  EXPECT_EQ(*settings, default_settings(root()));
  const std::string written = read_file(file());
  EXPECT_EQ(written, *settings_to_pretty_json(default_settings(root())));
  EXPECT_NE(written.back(), '\n');
  EXPECT_EQ(mode_of(file()), 0600u);
  EXPECT_FALSE(fs::exists(temp_file()));
  EXPECT_EQ(*load_settings_file(root()), default_settings(root()));
  // The next start reads the file instead of writing defaults again.
  EXPECT_EQ(*load_or_create_settings(root()), default_settings(root()));
}

TEST_F(SettingsFile, FirstStartNeedsTheConfigFolder) {
  fs::remove(root() / "config");
  auto settings = load_or_create_settings(root());
  ASSERT_FALSE(settings);
  EXPECT_EQ(settings.error().kind, SettingsErrorKind::Io);
  EXPECT_FALSE(fs::exists(root() / "config"));
}

TEST_F(SettingsFile, UnreadableFilesAreErrorsAndStayUntouched) {
  const struct {
    const char* name;
    std::string content;
    SettingsErrorKind kind;
    std::string message;  // empty: only the kind is checked
  } cases[] = {
      {"invalid JSON", "{\"workstations\": [", SettingsErrorKind::Json, ""},
      {"byte-order mark", "\xEF\xBB\xBF{}", SettingsErrorKind::Json, ""},
      {"text after the value", "{} x", SettingsErrorKind::Json, ""},
      {"none of the workstation members",
       R"({"storage": {"tempRoot": "t", "videoRoot": "v", "minFreeSpaceGb": 1, "retentionDays": 1},
           "processing": ["pip", 1, 27, "veryfast"]})",
       SettingsErrorKind::Json, "missing field `code`"},
      {"device name null",
       R"({"workstationCode": "A", "camera1": {"enabled": true, "deviceName": null}})",
       SettingsErrorKind::Json, "invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(file(), c.content);
    for (auto result : {load_settings_file(root()), load_or_create_settings(root())}) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind, c.kind);
      if (!c.message.empty()) {
        EXPECT_EQ(result.error().message, c.message);
      }
    }
    EXPECT_EQ(read_file(file()), c.content);
  }
}

TEST_F(SettingsFile, MissingFileIsAnIoErrorForTheCommands) {
  auto result = load_settings_file(root());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, SettingsErrorKind::Io);
}

TEST_F(SettingsFile, SingleWorkstationLayoutReadsIntoTheCurrentModelWithoutChangingTheFile) {
  fs::copy_file(FIXTURES / "legacy_single_workstation.json", file());
  const std::string before = read_file(file());

  auto settings = load_or_create_settings(root());
  ASSERT_TRUE(settings) << settings.error().message;

  CameraSettings camera1 = usb_camera("USB Camera A");
  camera1.width = 1920;
  camera1.height = 1080;
  camera1.fps = 30;
  const AppSettings expected{
      .workstations = {Workstation{"PACK-01", camera1, usb_camera("", false)}},
      .storage = {.temp_root = "C:\\ProgramData\\Corvantis\\temp",
                  .video_root = "D:\\videos",
                  .min_free_space_gb = 20,
                  .retention_days = 30},
      .processing = {.layout = "side_by_side",
                     .concurrency = 1,
                     .crf = 23,
                     .preset = "fast",
                     .enhance = "off",
                     .upscale_to_height = std::nullopt},
  };
  EXPECT_EQ(*settings, expected);
  EXPECT_EQ(read_file(file()), before);
}

TEST_F(SettingsFile, DeviceNameLayoutInsideTheWorkstationList) {
  fs::copy_file(FIXTURES / "legacy_device_name.json", file());
  const std::string before = read_file(file());

  auto settings = load_settings_file(root());
  ASSERT_TRUE(settings) << settings.error().message;
  ASSERT_EQ(settings->workstations.size(), 2u);  // top-level workstationCode ignored
  const Workstation& first = settings->workstations[0];
  EXPECT_EQ(first.code, "BAN-1");
  EXPECT_EQ(first.camera1.source, (CameraSource{CameraSource::Usb{"Cam One"}}));
  // An existing source wins over a stray device name.
  EXPECT_EQ(first.camera2.source,
            (CameraSource{CameraSource::Rtsp{"rtsp://10.0.0.9/stream", RtspTransport::Udp}}));
  const Workstation& second = settings->workstations[1];
  EXPECT_EQ(second.camera1.source, (CameraSource{CameraSource::Usb{""}}));
  EXPECT_EQ(second.camera2.source, (CameraSource{CameraSource::Usb{"Cam Two"}}));
  EXPECT_EQ(second.camera2.width, 800u);  // a repeated member: the last one counts
  EXPECT_EQ(settings->processing.enhance, "auto");
  EXPECT_EQ(settings->processing.upscale_to_height, 1080u);
  EXPECT_EQ(read_file(file()), before);
}

TEST_F(SettingsFile, RefusedSaveWritesNothing) {
  auto saved = save_settings_file(root(), default_settings(root()));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, "invalid workstation code");
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(temp_file()));
}

TEST_F(SettingsFile, SaveReplacesTheFileWithThePrivateIndentedForm) {
  write_file(file(), "{}");
  fs::permissions(file(), fs::perms(0644));
  AppSettings settings = valid_settings(root());
  settings.workstations[0].camera2 = rtsp_camera("rtsp://admin:secret@10.0.0.5/live");
  ASSERT_TRUE(save_settings_file(root(), settings));

  EXPECT_EQ(read_file(file()), *settings_to_pretty_json(settings));
  EXPECT_NE(read_file(file()).find("\"upscaleToHeight\": null"), std::string::npos);
  EXPECT_EQ(mode_of(file()), 0600u);
  EXPECT_FALSE(fs::exists(temp_file()));
  EXPECT_EQ(*load_settings_file(root()), settings);
}

TEST_F(SettingsFile, SaveCreatesAPrivateConfigFolder) {
  fs::remove_all(root());
  ASSERT_TRUE(save_settings_file(root(), valid_settings(temp_.path() / "roots")));
  EXPECT_EQ(mode_of(root() / "config"), 0700u);
  EXPECT_EQ(mode_of(root()), 0700u);
}

TEST_F(SettingsFile, SaveReportsAFolderThatCannotBeCreated) {
  fs::remove_all(root() / "config");
  write_file(root() / "config", "a file where the folder belongs");
  auto saved = save_settings_file(root(), valid_settings(temp_.path() / "roots"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, SettingsErrorKind::Io);
}

// Saves from several threads share the one temporary name; readers at the same
// time must always see a whole file, the old one or one of the new ones.
TEST_F(SettingsFile, ConcurrentSavesNeverShowAPartialFile) {
  std::vector<AppSettings> versions;
  for (int i = 0; i < 4; ++i) {
    AppSettings settings = valid_settings(temp_.path() / "roots");
    settings.workstations[0].code = "BAN-" + std::to_string(i);
    // Different lengths, so a mix of two writes would show.
    settings.processing.preset = std::string(static_cast<size_t>(1 + 500 * i), 'p');
    versions.push_back(settings);
  }
  ASSERT_TRUE(save_settings_file(root(), versions[0]));

  std::atomic<bool> stop{false};
  std::atomic<int> bad_reads{0};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        auto settings = load_settings_file(root());
        ++reads;
        if (!settings || std::find(versions.begin(), versions.end(), *settings) == versions.end()) {
          ++bad_reads;
        }
      }
    });
  }
  std::atomic<int> failed_saves{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < 50; ++i) {
        if (!save_settings_file(root(), versions[static_cast<size_t>((w + i) % 4)])) ++failed_saves;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  stop = true;
  for (auto& reader : readers) reader.join();

  EXPECT_EQ(failed_saves.load(), 0);
  EXPECT_EQ(bad_reads.load(), 0) << "of " << reads.load() << " reads";
  EXPECT_FALSE(fs::exists(temp_file()));
}

TEST(CloneSettings, CopyAndOriginalChangeIndependently) {
  AppSettings original = valid_settings("/data");
  AppSettings copy = clone_settings(original);
  copy.workstations[0].code = "OTHER";
  copy.workstations.push_back(copy.workstations[0]);
  original.storage.temp_root = "/elsewhere";
  EXPECT_EQ(original.workstations.size(), 1u);
  EXPECT_EQ(original.workstations[0].code, "BAN-1");
  EXPECT_EQ(copy.storage.temp_root, fs::path("/data/temp"));
}

}  // namespace
}  // namespace lumetra::state
