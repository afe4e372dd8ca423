#include "infrastructure/capture/test_cameras.h"

#include <gtest/gtest.h>

namespace lumetra::capture {
namespace {

TEST(TestCameras, ReadsCamerasAndModesInOrder) {
  const auto cameras = parse_test_cameras(R"({"cameras": [
    {"name": "Test Cam A", "modes": [{"format": "mjpeg", "width": 1280, "height": 720, "fps": 30},
                                     {"format": "yuyv422", "width": 640, "height": 480, "fps": 15}],
     "image": null, "failOpen": false},
    {"name": "QR Cam", "modes": [{"width": 640, "height": 480, "fps": 10}],
     "image": "/tmp/qr-1.png", "failOpen": true}]})");
  ASSERT_TRUE(cameras) << cameras.error();
  const TestCameraBackend backend(*cameras);
  EXPECT_EQ(backend.list_devices(), (std::vector<std::string>{"Test Cam A", "QR Cam"}));
  EXPECT_EQ(backend.list_modes("Test Cam A"),
            (std::vector<CaptureMode>{{1280, 720, 30, "mjpeg"}, {640, 480, 15, "yuyv422"}}));
  EXPECT_EQ(backend.list_modes("QR Cam"), (std::vector<CaptureMode>{{640, 480, 10, "unknown"}}));
  EXPECT_EQ(backend.list_modes("Nobody").error(), DEVICE_NOT_FOUND_TEXT);
  EXPECT_EQ(
      backend.input_args("Test Cam A", 1280, 720, 30),
      (std::vector<std::string>{"-re", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30"}));
  EXPECT_EQ(backend.input_args("QR Cam", 640, 480, 10).error(), TEST_CAMERA_BUSY_TEXT);
}

TEST(TestCameras, RefusesWhatItCannotUse) {
  const char* bad[] = {
      "[]",
      R"({"cams": []})",
      R"({"cameras": [{"modes": []}]})",
      R"({"cameras": [{"name": "A"}]})",
      R"({"cameras": [{"name": "A", "modes": [{"width": -1, "height": 480, "fps": 15}]}]})",
      R"({"cameras": [{"name": "A", "modes": [{"width": 640, "height": 480}]}]})",
      R"({"cameras": [{"name": "A", "modes": [], "image": "/tmp/a b,c.png"}]})",
      R"({"cameras": [{"name": "A", "modes": [], "failOpen": "yes"}]})",
      "not json",
  };
  for (const char* text : bad) EXPECT_FALSE(parse_test_cameras(text)) << text;
}

}  // namespace
}  // namespace lumetra::capture
