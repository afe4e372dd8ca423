#include "infrastructure/capture/dshow.h"

#include <gtest/gtest.h>

namespace lumetra::capture {
namespace {

using Names = std::vector<std::string>;

TEST(DshowDevices, ListingLayouts) {
  struct Case {
    const char* listing;
    Names expected;
  };
  const Case cases[] = {
      // Section headers; the alternative name and the microphone are not taken.
      {"[dshow @ 0x1] DirectShow video devices (some may be both video and audio devices)\r\n"
       "[dshow @ 0x1]  \"HD Webcam\"\r\n"
       "[dshow @ 0x1]     Alternative name \"@device_pnp_\\\\?\\usb#vid\"\r\n"
       "[dshow @ 0x1] DirectShow audio devices\r\n"
       "[dshow @ 0x1]  \"Microphone (Realtek)\"\r\n",
       {"HD Webcam"}},
      // A mark behind each name.
      {"[dshow @ 0x2] \"USB Camera\" (video)\n"
       "[dshow @ 0x2]   Alternative name \"@device_pnp_x\"\n"
       "[dshow @ 0x2] \"Mic\" (audio)\n",
       {"USB Camera"}},
      // Twice the same name, an empty name, a line with one quote.
      {"DirectShow video devices\n\"Cam\"\n\"Cam\"\n\"\"\n\"broken\n\"Cam 2\"\n", {"Cam", "Cam 2"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_dshow_devices(c.listing), c.expected) << c.listing;
}

TEST(DshowModes, EachLineGivesItsMinimumSizeAndRate) {
  struct Case {
    const char* line;
    std::vector<CaptureMode> expected;
  };
  const Case cases[] = {
      {"[dshow @ 0x1]   vcodec=mjpeg  min s=1280x720 fps=5 max s=1280x720 fps=30",
       {{1280, 720, 5, "mjpeg"}}},
      {"[dshow @ 0x1]   pixel_format=yuyv422  min s=640x480 fps=30.0003 max s=640x480 fps=30.0003",
       {{640, 480, 30, "yuyv422"}}},
      {"  min s=1280x720 fps=30 max s=1280x720 fps=30", {{1280, 720, 30, "unknown"}}},
      {"  pixel_format=nv12  min s=0x480 fps=15 max", {{0, 480, 15, "nv12"}}},
      {"  vcodec=mjpeg  min s=1280x720 fps=0 max s=1280x720 fps=30", {}},
      {"  vcodec=mjpeg  min s=1280x720", {}},
      {"  vcodec=mjpeg  min s=1280 fps=30 max", {}},
      {"  vcodec=mjpeg  min s=x720 fps=30 max", {}},
      {"  vcodec=mjpeg  min s=99999999999x720 fps=30 max", {}},
      {"  vcodec=mjpeg  min fps=30 max", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_dshow_modes(c.line), c.expected) << c.line;
}

TEST(DshowModes, DuplicatesAreKeptOnceAndFormatsApart) {
  const char* listing =
      "  vcodec=mjpeg  min s=640x480 fps=30 max s=640x480 fps=30\n"
      "  vcodec=mjpeg  min s=640x480 fps=30 max s=640x480 fps=30\n"
      "  pixel_format=yuyv422  min s=640x480 fps=30 max s=640x480 fps=30\n";
  EXPECT_EQ(parse_dshow_modes(listing),
            (std::vector<CaptureMode>{{640, 480, 30, "mjpeg"}, {640, 480, 30, "yuyv422"}}));
}

TEST(DshowModes, FrameRateReading) {
  struct Case {
    const char* token;
    std::uint32_t fps;
  };
  const Case cases[] = {{"30", 30},         {"29.97", 30},        {"7.5", 8},
                        {"30000/1001", 30}, {"inf", 4294967295u}, {"INFINITY", 4294967295u},
                        {"0", 0},           {"0/0", 0},           {"30/0", 0},
                        {"nan", 0},         {"abc", 0},           {"", 0},
                        {"-5", 0},          {"+15", 15},          {"1e400", 4294967295u}};
  for (const Case& c : cases) EXPECT_EQ(parse_frame_rate(c.token), c.fps) << c.token;
}

}  // namespace
}  // namespace lumetra::capture
