// The camera helpers and discovery commands on a started application, with
// test cameras in place of the machine's devices.
#include <gtest/gtest.h>

#include <fstream>

#include "application/cameras/cameras.h"
#include "commands/cameras.h"
#include "infrastructure/capture/test_cameras.h"
#include "support/state_fixture.h"

namespace lumetra::application {
namespace {

namespace fs = std::filesystem;
using testing::StartedApp;

// Both programs must be installed at these paths, since the tool check looks at the file system
// and the last case of ToolChecks expects to find them.
const fs::path FFMPEG = "/usr/bin/ffmpeg";
const fs::path FFPROBE = "/usr/bin/ffprobe";

// The order counts, because the listing is expected to return Cam A before Cam B. Cam A has two
// modes that differ in size, rate and format, which lets the validation test mix values from both.
std::shared_ptr<capture::TestCameraBackend> two_cameras() {
  return std::make_shared<capture::TestCameraBackend>(std::vector<capture::TestCamera>{
      {"Cam A", {{1280, 720, 30, "mjpeg"}, {640, 480, 15, "yuyv422"}}, std::nullopt, false},
      {"Cam B", {{640, 480, 15, "mjpeg"}}, std::nullopt, true}});
}

class CameraDiscovery : public ::testing::Test {
 protected:
  CameraDiscovery() : app(FFPROBE, FFMPEG) {
    // Replaces the capture backend of the started application, so the commands see the two test
    // cameras. One employee per role is added, and AD01 is signed in so that tests pass the
    // administrator check unless they switch.
    app.state().recording.capture = two_cameras();
    testing::insert_employee(app.state().pool, "AD01", "admin");
    testing::insert_employee(app.state().pool, "NV01", "packer");
    testing::insert_employee(app.state().pool, "QL01", "manager");
    sign_in("AD01");
  }
  // Puts the code straight into the slot without a PIN, so a test can change the acting employee
  // at any point.
  void sign_in(const std::string& code) { app.state().signed_in_employee->sign_in(code); }
  const state::AppState& state() { return app.state(); }

  StartedApp app;
};

TEST_F(CameraDiscovery, ToolChecks) {
  const testing::TempDir dir;
  // A folder with the right name: the path exists, but it must still be reported as missing.
  fs::create_directory(dir.path() / "ffmpeg");
  struct Case {
    std::optional<fs::path> ffmpeg, ffprobe;
    std::string_view expected;  // empty: both found
  };
  // ffmpeg is checked first, so its text is the one returned when both are absent. The ffprobe
  // text appears only once ffmpeg has been found.
  const Case cases[] = {
      {std::nullopt, std::nullopt, FFMPEG_MISSING_TEXT},
      {"/nonexistent/ffmpeg", FFPROBE, FFMPEG_MISSING_TEXT},
      {dir.path() / "ffmpeg", FFPROBE, FFMPEG_MISSING_TEXT},  // a folder
      {FFMPEG, std::nullopt, FFPROBE_MISSING_TEXT},
      {FFMPEG, FFPROBE, ""},
  };
  for (const Case& c : cases) {
    app.state().recording.ffmpeg_path = c.ffmpeg;
    app.state().recording.ffprobe_path = c.ffprobe;
    auto tools = require_media_tools(state());
    if (c.expected.empty()) {
      EXPECT_TRUE(tools);
    } else {
      EXPECT_EQ(tools.error(), c.expected);
      // The discovery commands stop at the same text.
      EXPECT_EQ(commands::list_cameras(state()).error(), c.expected);
    }
  }
}

TEST_F(CameraDiscovery, TestFilePathsAreFreshAndSanitised) {
  auto first = camera_test_file_path(state(), "Cam/A");
  auto second = camera_test_file_path(state(), "Cam/A");
  ASSERT_TRUE(first && second);
  // The same camera name must give a new path on each call, so one test recording cannot overwrite
  // another.
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->parent_path(), app.temp_root() / "camera-tests");
  EXPECT_TRUE(fs::is_directory(first->parent_path()));
  // The call creates the folder but only names the file.
  EXPECT_FALSE(fs::exists(*first));
  EXPECT_EQ(first->extension(), ".mkv");
  EXPECT_EQ(first->filename().string().find('/'), std::string::npos);
  // For "Cam/A" the slash becomes an underscore, so the name has 6 characters for "Cam_A-", 36 for
  // the unique part and 4 for ".mkv", 46 in total.
  EXPECT_EQ(first->filename().string().size(), std::string("Cam_A-").size() + 36 + 4);

  auto blank = camera_test_file_path(state(), "");
  ASSERT_TRUE(blank);
  EXPECT_TRUE(blank->filename().string().starts_with("_-"));

  // A file where the folder belongs.
  fs::remove_all(app.temp_root() / "camera-tests");
  // The temporary stream closes at the end of this statement, so a regular file blocks the folder
  // before the next call tries to create it.
  std::ofstream(app.temp_root() / "camera-tests") << "x";
  EXPECT_EQ(camera_test_file_path(state(), "Cam A").error(), CAMERA_TESTS_FOLDER_TEXT);
}

TEST_F(CameraDiscovery, ActiveSessionsOfEveryWorkstationCount) {
  EXPECT_EQ(count_active_sessions(state()), 0);
  const char* statuses[] = {"Starting",   "Recording", "Stopping",
                            "Processing", "Completed", "Interrupted"};
  int n = 0;
  for (const char* status : statuses) {
    // Each session gets its own id and workstation code, so a count limited to one workstation
    // could not reach the expected 3 out of 6.
    testing::insert_session(app.state().pool, {.id = "s" + std::to_string(n),
                                               .status = status,
                                               .workstation_code = "BAN0" + std::to_string(n)});
    ++n;
  }
  EXPECT_EQ(count_active_sessions(state()), 3);
}

TEST_F(CameraDiscovery, ListProbeAndValidate) {
  auto devices = commands::list_cameras(state());
  ASSERT_TRUE(devices);
  ASSERT_EQ(devices->size(), 2u);
  EXPECT_EQ((*devices)[0].name, "Cam A");
  EXPECT_EQ((*devices)[1].name, "Cam B");

  auto probed = commands::probe_camera(state(), " Cam A ");
  ASSERT_TRUE(probed);
  EXPECT_EQ(probed->device_name, "Cam A");
  EXPECT_EQ(probed->modes, (std::vector<records::CameraMode>{{1280, 720, 30, "mjpeg"},
                                                             {640, 480, 15, "yuyv422"}}));
  // 256 characters pass the length check and fail later because no camera has that name; 257 are
  // refused for the name itself.
  EXPECT_TRUE(commands::probe_camera(state(), std::string(256, 'x')).error() == PROBE_FAILED_TEXT);
  EXPECT_EQ(commands::probe_camera(state(), std::string(257, 'x')).error(),
            CAMERA_NAME_INVALID_TEXT);

  // An unknown format is accepted, so size and rate decide the match. They must belong to one
  // mode: 15 frames are offered at 640x480, but not at 1280x720.
  EXPECT_TRUE(commands::validate_camera_mode(state(), "Cam A", {1280, 720, 30, "other"}));
  EXPECT_EQ(commands::validate_camera_mode(state(), "Cam A", {1280, 720, 15, "mjpeg"}).error(),
            MODE_NOT_OFFERED_TEXT);
  EXPECT_EQ(commands::validate_camera_mode(state(), " ", {1280, 720, 30, "mjpeg"}).error(),
            MODE_LISTING_FAILED_TEXT);
}

TEST_F(CameraDiscovery, OnlyActiveAdministrators) {
  // A manager is refused just like a packer, and before the request is looked at: "Cam A" exists,
  // yet the reply is still UNAUTHORIZED.
  for (const char* code : {"NV01", "QL01"}) {
    sign_in(code);
    EXPECT_EQ(commands::list_cameras(state()).error(), "UNAUTHORIZED");
    EXPECT_EQ(commands::probe_camera(state(), "Cam A").error(), "UNAUTHORIZED");
    EXPECT_EQ(commands::validate_camera_mode(state(), "Cam A", {1280, 720, 30, ""}).error(),
              "UNAUTHORIZED");
  }
}

}  // namespace
}  // namespace lumetra::application
