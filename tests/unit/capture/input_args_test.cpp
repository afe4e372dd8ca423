#include "infrastructure/capture/input_args.h"

#include <gtest/gtest.h>

#include "application/recording/camera_input.h"
#include "infrastructure/capture/dshow.h"
#include "infrastructure/capture/test_cameras.h"

namespace lumetra::capture {
namespace {

using Args = std::vector<std::string>;

TEST(CaptureInputArgs, DirectShowDeviceIsOneArgumentWithItsBlanks) {
  EXPECT_EQ(build_dshow_input_args("HD Webcam", 1280, 720, 15),
            (Args{"-f", "dshow", "-rtbufsize", "256M", "-video_size", "1280x720", "-framerate",
                  "15", "-i", "video=HD Webcam"}));
  EXPECT_EQ(build_dshow_input_args(" Cam ", 640, 480, 30).back(), "video= Cam ");
}

TEST(CaptureInputArgs, DirectShowListingArguments) {
  EXPECT_EQ(build_list_devices_args(),
            (Args{"-hide_banner", "-list_devices", "true", "-f", "dshow", "-i", "dummy"}));
  EXPECT_EQ(
      build_list_options_args("HD Webcam"),
      (Args{"-hide_banner", "-f", "dshow", "-list_options", "true", "-i", "video=HD Webcam"}));
}

TEST(CaptureInputArgs, V4l2NamesTheFormatUnlessUnknown) {
  EXPECT_EQ(build_v4l2_input_args("/dev/video2", "mjpeg", 1280, 720, 30),
            (Args{"-f", "v4l2", "-rtbufsize", "256M", "-input_format", "mjpeg", "-video_size",
                  "1280x720", "-framerate", "30", "-i", "/dev/video2"}));
  EXPECT_EQ(build_v4l2_input_args("/dev/video0", "unknown", 640, 480, 15),
            (Args{"-f", "v4l2", "-rtbufsize", "256M", "-video_size", "640x480", "-framerate", "15",
                  "-i", "/dev/video0"}));
}

TEST(CaptureInputArgs, RtspIgnoresTheModeAndKeepsTheUrl) {
  const state::CameraSource udp{
      state::CameraSource::Rtsp{"rtsp://h/x y", state::RtspTransport::Udp}};
  const TestCameraBackend none({});
  const Args expected{"-protocol_whitelist",
                      "rtsp,rtsps,tcp,udp,tls,rtp,srtp",
                      "-rtsp_transport",
                      "udp",
                      "-use_wallclock_as_timestamps",
                      "1",
                      "-rtbufsize",
                      "256M",
                      "-i",
                      "rtsp://h/x y"};
  EXPECT_EQ(application::build_input_args(udp, 1, 2, 3, none), expected);
  EXPECT_EQ(application::build_input_args(udp, 1920, 1080, 25, none), expected);
}

TEST(CaptureInputArgs, EncoderChoice) {
  const state::CameraSource usb{state::CameraSource::Usb{"Cam"}};
  const state::CameraSource rtsp{state::CameraSource::Rtsp{"rtsp://h/", state::RtspTransport::Tcp}};
  struct Case {
    Args available;
    Args expected;
  };
  const Case cases[] = {
      {{"h264_amf", "h264_nvenc"}, {"-c:v", "h264_nvenc", "-preset", "p1", "-tune", "ll"}},
      {{"h264_qsv", "libx264"}, {"-c:v", "h264_qsv", "-preset", "veryfast"}},
      {{"h264_amf"}, {"-c:v", "h264_amf", "-quality", "speed"}},
      {{"H264_NVENC"}, {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "27"}},
      {{}, {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "27"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(application::build_encoder_args(usb, c.available), c.expected);
  }
  EXPECT_EQ(application::build_encoder_args(rtsp, {"h264_nvenc"}), (Args{"-c:v", "copy"}));
}

TEST(CaptureInputArgs, SnapshotHasTheNetworkTimeoutOnlyForRtsp) {
  const Args dshow =
      build_snapshot_args(build_dshow_input_args("Cam", 1280, 720, 15), false, "/tmp/a b.jpg");
  EXPECT_EQ(dshow.size(), 19u);
  EXPECT_EQ(dshow[3], "-f");
  EXPECT_EQ(Args(dshow.end() - 6, dshow.end()),
            (Args{"-frames:v", "1", "-q:v", "3", "-y", "/tmp/a b.jpg"}));

  const Args rtsp = build_snapshot_args(build_rtsp_input_args("rtsp://h/", "tcp"), true, "/o.jpg");
  EXPECT_EQ(rtsp.size(), 21u);
  EXPECT_EQ(
      Args(rtsp.begin(), rtsp.begin() + 6),
      (Args{"-hide_banner", "-loglevel", "error", "-timeout", "8000000", "-protocol_whitelist"}));
}

TEST(CaptureInputArgs, UsbSourceGoesThroughTheBackendUntrimmed) {
  const TestCameraBackend backend({{"Cam A", {{640, 480, 15, "mjpeg"}}, std::nullopt, false},
                                   {"Busy", {{640, 480, 15, "mjpeg"}}, std::nullopt, true}});
  const auto args = application::build_input_args(
      state::CameraSource{state::CameraSource::Usb{"Cam A"}}, 640, 480, 15, backend);
  ASSERT_TRUE(args);
  EXPECT_EQ(args->back(), "testsrc2=size=640x480:rate=15");
  EXPECT_FALSE(application::build_input_args(
      state::CameraSource{state::CameraSource::Usb{" Cam A"}}, 640, 480, 15, backend));
  EXPECT_EQ(application::build_input_args(state::CameraSource{state::CameraSource::Usb{"Busy"}},
                                          640, 480, 15, backend)
                .error(),
            TEST_CAMERA_BUSY_TEXT);
}

}  // namespace
}  // namespace lumetra::capture
