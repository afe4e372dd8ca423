// The recording plan: codes, camera files, command lines and the file check.

#include "application/recording/plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "infrastructure/capture/test_cameras.h"
#include "support/temp_dir.h"

namespace lumetra::application {
namespace {

namespace fs = std::filesystem;

// Surrounding blanks are trimmed before the checks, so a blank-only code is Empty while a blank
// between characters is InvalidCharacter. Letters are upper-cased, 64 characters is the longest
// accepted code, and a letter outside ASCII is refused.
TEST(RecordingPlan, TrackingCodes) {
  using R = TrackingCodeRefusal;
  struct Case {
    std::string input;
    std::expected<std::string, R> expected;
  };
  const std::vector<Case> cases = {
      {" ab-12.x_y\t", "AB-12.X_Y"},
      {"AB 12", std::unexpected(R::InvalidCharacter)},
      {"ĐH123", std::unexpected(R::InvalidCharacter)},
      {std::string(64, 'a'), std::string(64, 'A')},
      {std::string(65, 'a'), std::unexpected(R::TooLong)},
      {"   ", std::unexpected(R::Empty)},
  };
  for (const Case& c : cases) {
    // Comparing whole expected objects checks the code on success and the exact refusal reason on
    // failure.
    EXPECT_EQ(normalize_recording_tracking_code(c.input), c.expected) << c.input;
  }
}

TEST(RecordingPlan, WorkstationsAndCameras) {
  // An empty list counts as unconfigured, and so does a list whose codes are blank or the
  // placeholder in any letter case with blanks around it. One real code, WS1 below, is enough to
  // turn the answer to false.
  EXPECT_TRUE(workstations_unconfigured({}));
  EXPECT_TRUE(workstations_unconfigured({{.code = " unconfigured "}, {.code = ""}}));
  EXPECT_FALSE(workstations_unconfigured({{.code = "UNCONFIGURED"}, {.code = "WS1"}}));
  EXPECT_EQ(normalize_code(" ws1 "), "WS1");

  state::Workstation both{
      .code = "WS1", .camera1 = {.enabled = true}, .camera2 = {.enabled = true}};
  // Outputs follow camera order, and each file is the session folder plus the camera's name and
  // .mkv. A disabled camera gives no entry.
  auto outputs = camera_outputs(both, "/t/s");
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].name, "cam1");
  EXPECT_EQ(outputs[1].file, fs::path("/t/s/cam2.mkv"));
  both.camera2.enabled = false;
  EXPECT_EQ(camera_outputs(both, "/t/s").size(), 1u);

  // Just the file name's extension is replaced; the dot in the folder name rec.data must survive.
  EXPECT_EQ(preview_image_path("/rec.data/s/cam1.mkv"), fs::path("/rec.data/s/cam1-preview.jpg"));
}

TEST(RecordingPlan, CommandLines) {
  // The backend knows one device, Cam, with a single 320x240 mode at 15 frames, which the USB
  // settings below match.
  const capture::TestCameraBackend backend(
      {{"Cam", {{320, 240, 15, "mjpeg"}}, std::nullopt, false}});
  state::CameraSettings network{
      .enabled = true,
      .source = {state::CameraSource::Rtsp{"rtsp://10.0.0.5/s", state::RtspTransport::Udp}}};
  // An encoder is offered here, yet the network stream is copied and not encoded again: the
  // arguments contain "copy" and no -pix_fmt.
  auto rtsp = build_recording_args(network, "/t/s/cam1.mkv", {"h264_nvenc"}, backend);
  ASSERT_TRUE(rtsp.has_value());
  // Overwrite without asking, then the socket time-out and the protocols
  // allowed under the stream before the input.
  EXPECT_EQ(
      std::vector<std::string>(rtsp->begin(), rtsp->begin() + 8),
      (std::vector<std::string>{"-y", "-hide_banner", "-timeout", "5000000", "-protocol_whitelist",
                                "rtsp,rtsps,tcp,udp,tls,rtp,srtp", "-rtsp_transport", "udp"}));
  EXPECT_EQ(std::count(rtsp->begin(), rtsp->end(), "-pix_fmt"), 0);
  EXPECT_EQ(rtsp->back(), "/t/s/cam1-preview.jpg");
  // Locating the container name first lets its neighbours be checked without fixing their index.
  // The recording is written right after it, and the preview image is the last output.
  auto matroska = std::find(rtsp->begin(), rtsp->end(), "matroska");
  ASSERT_NE(matroska, rtsp->end());
  EXPECT_EQ(*(matroska - 1), "-f");
  EXPECT_EQ(*(matroska + 1), "/t/s/cam1.mkv");
  EXPECT_NE(std::find(rtsp->begin(), rtsp->end(), "copy"), rtsp->end());

  state::CameraSettings usb{.enabled = true,
                            .source = {state::CameraSource::Usb{"Cam"}},
                            .width = 320,
                            .height = 240,
                            .fps = 15};
  // With the encoder list empty, a local camera still gets a command line. It has a pixel format,
  // and the socket time-out of network sources is absent.
  auto local = build_recording_args(usb, "/t/s/cam1.mkv", {}, backend);
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(local->front(), "-y");
  EXPECT_EQ(std::count(local->begin(), local->end(), "-timeout"), 0);
  auto pix = std::find(local->begin(), local->end(), "-pix_fmt");
  ASSERT_NE(pix, local->end());
  // The element after -pix_fmt is its value, so the container option is expected two places on.
  EXPECT_EQ(*(pix + 2), "-f");
  EXPECT_EQ(*(pix + 3), "matroska");

  // The backend has no device of this name, so no command line is built.
  usb.source = {state::CameraSource::Usb{"Gone"}};
  EXPECT_FALSE(build_recording_args(usb, "/t/s/cam1.mkv", {}, backend).has_value());
}

TEST(RecordingPlan, RecordedFileCheck) {
  testing::TempDir root;
  const fs::path folder = root.path() / "sess";
  // A folder named like a recording shows that the check looks at the file type and not just at
  // the name.
  fs::create_directories(folder / "dir.mkv");
  std::ofstream(folder / "empty.mkv");
  // The temporary stream is closed at the end of the statement, so the data is on disk before the
  // check reads the size.
  std::ofstream(folder / "cam1.mkv") << "data";
  std::ofstream(root.path() / "outside.mkv") << "data";

  auto ok = check_source_in_session_root(root.path(), "sess", (folder / "cam1.mkv").string());
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ(*ok, fs::canonical(folder / "cam1.mkv"));
  // outside.mkv exists and has content, so its location is the one reason to refuse it. A file
  // that does not exist is reported with the system's own error text, unlike an empty file or a
  // folder.
  const std::vector<std::pair<fs::path, std::string>> refusals = {
      {folder / ".." / "outside.mkv", "source path outside session root"},
      {folder / "empty.mkv", "source file missing or empty"},
      {folder / "dir.mkv", "source file missing or empty"},
      {folder / "missing.mkv", "No such file or directory"},
  };
  for (const auto& [path, error] : refusals) {
    auto refused = check_source_in_session_root(root.path(), "sess", path.string());
    ASSERT_FALSE(refused.has_value()) << path;
    EXPECT_EQ(refused.error(), error) << path;
  }
}

}  // namespace
}  // namespace lumetra::application
