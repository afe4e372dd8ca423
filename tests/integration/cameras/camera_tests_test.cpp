// Camera tests, source tests and QR scans on a started application with real
// FFmpeg, the test cameras and the loopback RTSP camera.
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <gtest/gtest.h>

#include <fstream>

#include "application/cameras/cameras.h"
#include "application/cameras/check.h"
#include "application/cameras/qr.h"
#include "commands/cameras.h"
#include "infrastructure/capture/test_cameras.h"
#include "infrastructure/ffmpeg/process_runner.h"
#include "support/rtsp_server.h"
#include "support/state_fixture.h"

namespace lumetra::application {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::StartedApp;

const fs::path FFMPEG = "/usr/bin/ffmpeg";
const fs::path FFPROBE = "/usr/bin/ffprobe";
// The characters /9j/ are the base64 form of the bytes FF D8 FF that open a JPEG, so a match
// checks the picture data as well as the declared media type.
constexpr std::string_view JPEG_URL_PREFIX = "data:image/jpeg;base64,/9j/";

// A PNG of the size with the QR code of `text` in its middle, made by FFmpeg
// from a grey picture drawn here.
fs::path write_qr_png(const fs::path& folder, const std::string& text, std::uint32_t width,
                      std::uint32_t height) {
  // One byte per pixel, row after row, all white. Only the dark modules are written below, and the
  // white that remains is the margin a reader needs around the code.
  std::string pixels(std::size_t{width} * height, '\xff');
  const auto matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).encode(text, 240, 240);
  for (int y = 0; y < matrix.height(); ++y) {
    for (int x = 0; x < matrix.width(); ++x) {
      // The offsets centre a 240 by 240 code: at 640x480 it covers rows 120 to 359 and columns 200
      // to 439. Width and height must be at least 240, because the subtraction is unsigned.
      const std::size_t row = std::size_t(height / 2 - 120 + y);
      if (matrix.get(x, y)) pixels[row * width + width / 2 - 120 + x] = '\0';
    }
  }
  const fs::path pgm = folder / "qr.pgm";
  // Binary PGM: a short text header with the size and the maximum grey value, then the raw bytes.
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before FFmpeg opens it.
  std::ofstream(pgm, std::ios::binary) << "P5\n" << width << " " << height << "\n255\n" << pixels;
  const fs::path png = folder / ("qr-" + std::to_string(width) + ".png");
  auto made = ffmpeg::run_captured_process(
      {20s, FFMPEG, {"-v", "error", "-y", "-i", pgm.string(), png.string()}});
  // GoogleTest's fatal assertions need a function that returns void, and this one is called from a
  // fixture constructor, so failure is reported by an exception.
  if (!made) throw std::runtime_error("cannot make the QR picture");
  return png;
}

// Each test gets its own application whose capture backend is replaced by three test cameras. Cam
// A and Busy Cam offer the same single mode, 320x240 at 10 fps, but opening Busy Cam fails; QR Cam
// shows the drawn picture. A test begins signed in as the administrator AD01 and changes the
// employee, the session or camera 1 as it goes.
class CameraTests : public ::testing::Test {
 protected:
  CameraTests() : app(FFPROBE, FFMPEG) {
    qr_image = write_qr_png(dir.path(), "https://track.example/?code=spx123", 640, 480);
    app.state().recording.capture =
        std::make_shared<capture::TestCameraBackend>(std::vector<capture::TestCamera>{
            {"Cam A", {{320, 240, 10, "mjpeg"}}, std::nullopt, false},
            {"Busy Cam", {{320, 240, 10, "mjpeg"}}, std::nullopt, true},
            {"QR Cam", {{640, 480, 10, "mjpeg"}}, qr_image, false}});
    testing::insert_employee(app.state().pool, "AD01", "admin");
    testing::insert_employee(app.state().pool, "NV01", "packer");
    // Only a code is given, without a PIN. The role comes from the rows inserted above, so they
    // have to exist before a command is called.
    app.state().signed_in_employee->sign_in("AD01");
  }

  const state::AppState& state() { return app.state(); }
  fs::path tests_folder() { return app.temp_root() / "camera-tests"; }
  // A missing folder counts as clean: a refusal may come before the folder is made, while a test
  // that ran has to remove what it wrote.
  bool no_test_files() { return !fs::exists(tests_folder()) || fs::is_empty(tests_folder()); }
  // Counts passed tests recorded under the exact name Cam A, so a record that kept the spaces of
  // the caller's argument would not be found.
  std::int64_t audits() {
    return testing::count_rows(app.state().pool,
                               "SELECT count(*) FROM audit_events WHERE action = "
                               "'CAMERA_TEST_PASSED' AND entity_id = 'Cam A'");
  }
  // The session belongs to another workstation and is already stopping. Refusals that follow from
  // it show that a recording anywhere blocks the command, and that Stopping still counts as
  // recording.
  void add_active_session() {
    testing::insert_session(app.state().pool,
                            {.id = "s1", .status = "Stopping", .workstation_code = "OTHER"});
  }
  // Replaces the whole list in the live settings, so BAN01 is the only workstation afterwards and
  // a second call overrides the first.
  void configure_camera1(state::CameraSource source, std::uint32_t width, std::uint32_t height) {
    state::Workstation workstation{"BAN01", {true, std::move(source), width, height, 10}, {}};
    app.state().settings.workstations = {workstation};
  }

  // Declared before the application and so destroyed after it: QR Cam's picture lies in this
  // folder and must stay there while the application lives.
  testing::TempDir dir;
  fs::path qr_image;
  StartedApp app;
};

TEST_F(CameraTests, TestCameraGivesAPictureAndAnAuditRecord) {
  // The padded name has to be trimmed both for finding the camera and for the audit record counted
  // below.
  auto result = commands::test_camera(state(), " Cam A ", 320, 240, 10);
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->frame_data_url.starts_with(JPEG_URL_PREFIX));
  EXPECT_EQ(audits(), 1);
  EXPECT_TRUE(no_test_files());
}

TEST_F(CameraTests, TestCameraRefusals) {
  struct Case {
    const char* name;
    std::uint32_t width, height, fps;
    std::string_view text;
  };
  // Each row breaks one rule and keeps the others. Zero fps is invalid in itself, 15 fps is valid
  // but absent from Cam A's list, and Busy Cam passes the mode check and fails only on opening.
  const Case cases[] = {
      {"   ", 320, 240, 10, CAMERA_NAME_INVALID_TEXT},
      {"Cam A", 320, 240, 0, MODE_INVALID_TEXT},
      {"Cam A", 320, 240, 15, MODE_NOT_OFFERED_TEXT},
      {"Unplugged", 320, 240, 10, MODE_NOT_OFFERED_TEXT},
      {"Busy Cam", 320, 240, 10, CLIP_OPEN_FAILED_TEXT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commands::test_camera(state(), c.name, c.width, c.height, c.fps).error(), c.text)
        << c.name;
  }
  // Comes after the loop, since an active session would replace the answers expected there.
  add_active_session();
  EXPECT_EQ(commands::test_camera(state(), "Cam A", 320, 240, 10).error(),
            TEST_WHILE_RECORDING_TEXT);
  // The session is still active, yet the answer changes to UNAUTHORIZED: the role is checked
  // before the running session.
  app.state().signed_in_employee->sign_in("NV01");
  EXPECT_EQ(commands::test_camera(state(), "Cam A", 320, 240, 10).error(), "UNAUTHORIZED");
  EXPECT_EQ(audits(), 0);
  EXPECT_TRUE(no_test_files());
}

TEST_F(CameraTests, SourceTestOfAPasswordProtectedStream) {
  testing::RtspTestServer camera(
      {.user = "admin", .password = "p@ss word", .width = 352, .height = 288});
  const auto rtsp = [](std::string url) {
    return state::CameraSource{
        state::CameraSource::Rtsp{std::move(url), state::RtspTransport::Tcp}};
  };
  // An RTSP source is tested while a session records.
  add_active_session();
  // The requested 1280x720 differs on purpose from the stream's 352x288. The result must report
  // what was received, not what was asked for.
  auto result = commands::test_camera_source(state(), rtsp(camera.url()), 1280, 720, 30);
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->frame_data_url.starts_with(JPEG_URL_PREFIX));
  EXPECT_EQ(result->width, 352u);
  EXPECT_EQ(result->height, 288u);
  EXPECT_EQ(result->codec, "mjpeg");

  // One limit covers all four refusals together, so neither the wrong password nor the port where
  // nobody listens may hold the caller for long.
  const auto started = std::chrono::steady_clock::now();
  for (const std::string& url :
       {camera.url_with_account("admin", "wrong"), std::string("rtsp://127.0.0.1:1/stream"),
        // Refused before FFmpeg runs: it would read a local file.
        "file:" + qr_image.string(), std::string("concat:") + qr_image.string()}) {
    // The zero mode is no obstacle for an RTSP source: the answer is still the open failure, not
    // an invalid mode.
    EXPECT_EQ(commands::test_camera_source(state(), rtsp(url), 0, 0, 0).error(),
              SOURCE_OPEN_FAILED_TEXT)
        << url;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  EXPECT_TRUE(no_test_files());
}

TEST_F(CameraTests, SourceTestOfALocalCamera) {
  const auto usb = [](std::string name) {
    return state::CameraSource{state::CameraSource::Usb{std::move(name)}};
  };
  auto result = commands::test_camera_source(state(), usb("Cam A"), 320, 240, 10);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->width, 320u);
  EXPECT_EQ(commands::test_camera_source(state(), usb("  "), 320, 240, 10).error(),
            SOURCE_EMPTY_TEXT);
  EXPECT_EQ(commands::test_camera_source(state(), usb("Busy Cam"), 320, 240, 10).error(),
            SOURCE_OPEN_FAILED_TEXT);
  // Unlike the RTSP source above, a local camera is refused while any session is active. Cam A
  // passed a few lines earlier, so the session is the only reason.
  add_active_session();
  EXPECT_EQ(commands::test_camera_source(state(), usb("Cam A"), 320, 240, 10).error(),
            TRY_WHILE_RECORDING_TEXT);
  EXPECT_TRUE(no_test_files());
}

TEST_F(CameraTests, ScanReadsTheCodeOfATestCameraAndAStream) {
  configure_camera1(state::CameraSource{state::CameraSource::Usb{"QR Cam"}}, 640, 480);
  app.state().signed_in_employee->sign_in("NV01");  // packers scan too
  // The lower-case, padded code must still find BAN01.
  auto scanned = commands::scan_tracking_qr(state(), " ban01 ");
  ASSERT_TRUE(scanned) << scanned.error();
  EXPECT_EQ(scanned->tracking_code, "SPX123");

  // Serves the same picture over the network, so only the way the frames arrive differs from the
  // first scan.
  testing::RtspTestServer stream({.image = qr_image});
  configure_camera1(
      state::CameraSource{state::CameraSource::Rtsp{stream.url(), state::RtspTransport::Tcp}}, 640,
      480);
  scanned = commands::scan_tracking_qr(state(), "BAN01");
  ASSERT_TRUE(scanned) << scanned.error();
  EXPECT_EQ(scanned->tracking_code, "SPX123");

  // The stream is not of the configured size: the frames are cut wrongly.
  configure_camera1(
      state::CameraSource{state::CameraSource::Rtsp{stream.url(), state::RtspTransport::Tcp}}, 480,
      360);
  scanned = commands::scan_tracking_qr(state(), "BAN01");
  ASSERT_TRUE(scanned) << scanned.error();
  // Finding no code is a successful scan with an empty result, distinct from a camera that fails.
  EXPECT_EQ(scanned->tracking_code, std::nullopt);

  // A picture without a code.
  configure_camera1(state::CameraSource{state::CameraSource::Usb{"Cam A"}}, 320, 240);
  scanned = commands::scan_tracking_qr(state(), "BAN01");
  ASSERT_TRUE(scanned) << scanned.error();
  EXPECT_EQ(scanned->tracking_code, std::nullopt);
}

TEST_F(CameraTests, ScanRefusals) {
  configure_camera1(state::CameraSource{state::CameraSource::Usb{"Busy Cam"}}, 320, 240);
  EXPECT_EQ(commands::scan_tracking_qr(state(), "NOPE").error(), WORKSTATION_UNKNOWN_TEXT);
  EXPECT_EQ(commands::scan_tracking_qr(state(), "BAN01").error(), SCAN_CAMERA_FAILED_TEXT);
  configure_camera1(
      state::CameraSource{state::CameraSource::Rtsp{"   ", state::RtspTransport::Tcp}}, 320, 240);
  // A blank RTSP address is treated like a camera that is switched off, not like one that cannot
  // be opened.
  EXPECT_EQ(commands::scan_tracking_qr(state(), "BAN01").error(), CAMERA1_OFF_TEXT);
  configure_camera1(state::CameraSource{state::CameraSource::Usb{"QR Cam"}}, 640, 480);
  // QR Cam at this mode is readable, as the test above shows, so the cleared flag alone explains
  // the refusal.
  app.state().settings.workstations[0].camera1.enabled = false;
  EXPECT_EQ(commands::scan_tracking_qr(state(), "BAN01").error(), CAMERA1_OFF_TEXT);
  app.state().settings.workstations[0].camera1.enabled = true;
  add_active_session();
  EXPECT_EQ(commands::scan_tracking_qr(state(), "BAN01").error(), SCAN_WHILE_RECORDING_TEXT);
  // Signed out with the session still active: the sign-in is checked first, so UNAUTHORIZED hides
  // the recording text.
  app.state().signed_in_employee->sign_out();
  EXPECT_EQ(commands::scan_tracking_qr(state(), "BAN01").error(), "UNAUTHORIZED");
}

}  // namespace
}  // namespace lumetra::application
