// Every command line that reads a camera, from its plan: the whole argument
// vector for a local and a network camera, and the failures of the input.

#include "infrastructure/capture/camera_args.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "infrastructure/capture/test_cameras.h"

namespace lumetra::capture {
namespace {

using Args = std::vector<std::string>;
using ffmpeg::CameraInput;
using ffmpeg::CameraKind;
using ffmpeg::RtspTransport;

const TestCameraBackend BACKEND({{"Cam", {{320, 240, 15, "mjpeg"}}, std::nullopt, false},
                                 {"Busy", {{320, 240, 15, "mjpeg"}}, std::nullopt, true}});

const CameraInput USB{
    .kind = CameraKind::usb, .device = "Cam", .width = 320, .height = 240, .fps = 15};
const CameraInput RTSP{.kind = CameraKind::rtsp,
                       .url = "rtsp://u:p@h:554/x y",
                       .transport = RtspTransport::udp,
                       .width = 320,
                       .height = 240,
                       .fps = 15};
const Args USB_INPUT{"-re", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=15"};
const Args RTSP_INPUT{"-protocol_whitelist",
                      "rtsp,rtsps,tcp,udp,tls,rtp,srtp",
                      "-rtsp_transport",
                      "udp",
                      "-use_wallclock_as_timestamps",
                      "1",
                      "-rtbufsize",
                      "256M",
                      "-i",
                      "rtsp://u:p@h:554/x y"};

Args joined(std::initializer_list<Args> pieces) {
  Args all;
  for (const Args& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
  return all;
}

using Builder = std::function<std::expected<Args, std::string>(const CameraInput&)>;

Builder record(std::vector<std::string> encoders) {
  return [encoders](const CameraInput& camera) {
    return build_record_args({camera, "/t/s 1/cam1.mkv", "/t/s 1/cam1-preview.jpg", encoders},
                             BACKEND);
  };
}
const Builder SNAPSHOT = [](const CameraInput& camera) {
  return build_snapshot_args({camera, "/t/a b.jpg"}, BACKEND);
};
const Builder FRAME_GRAB = [](const CameraInput& camera) {
  return build_frame_grab_args({camera, 8}, BACKEND);
};
const Builder TEST_CLIP = [](const CameraInput& camera) {
  return build_test_clip_args({camera, "/t/c\xff.mkv"}, BACKEND);
};

TEST(CameraArgs, EachPlanGivesItsWholeCommandLine) {
  const Args preview{"-map",
                     "0:v:0",
                     "-vf",
                     "fps=8,scale=640:-2",
                     "-q:v",
                     "4",
                     "-update",
                     "1",
                     "-atomic_writing",
                     "1",
                     "-f",
                     "image2",
                     "/t/s 1/cam1-preview.jpg"};
  const Args grab_output{"-an",      "-vf",  "fps=4", "-frames:v", "8",
                         "-pix_fmt", "gray", "-f",    "rawvideo",  "-"};
  const struct {
    const char* name;
    Builder build;
    CameraInput camera;
    Args expected;
  } cases[] = {
      {"local recording, no hardware encoder", record({"h264_amf_x"}), USB,
       joined({{"-y", "-hide_banner"},
               USB_INPUT,
               {"-an", "-map", "0:v:0"},
               {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "27"},
               {"-pix_fmt", "yuv420p", "-f", "matroska", "/t/s 1/cam1.mkv"},
               preview})},
      {"local recording, hardware encoder", record({"h264_qsv"}), USB,
       joined({{"-y", "-hide_banner"},
               USB_INPUT,
               {"-an", "-map", "0:v:0"},
               {"-c:v", "h264_qsv", "-preset", "veryfast"},
               {"-pix_fmt", "yuv420p", "-f", "matroska", "/t/s 1/cam1.mkv"},
               preview})},
      {"network recording copies the stream", record({"h264_nvenc"}), RTSP,
       joined({{"-y", "-hide_banner", "-timeout", "5000000"},
               RTSP_INPUT,
               {"-an", "-map", "0:v:0", "-c:v", "copy", "-f", "matroska", "/t/s 1/cam1.mkv"},
               preview})},
      {"local snapshot", SNAPSHOT, USB,
       joined({{"-hide_banner", "-loglevel", "error"},
               USB_INPUT,
               {"-frames:v", "1", "-q:v", "3", "-y", "/t/a b.jpg"}})},
      {"network snapshot", SNAPSHOT, RTSP,
       joined({{"-hide_banner", "-loglevel", "error", "-timeout", "8000000"},
               RTSP_INPUT,
               {"-frames:v", "1", "-q:v", "3", "-y", "/t/a b.jpg"}})},
      {"network frame grab", FRAME_GRAB, RTSP,
       joined({{"-hide_banner", "-loglevel", "error"}, RTSP_INPUT, grab_output})},
      {"test clip, a path that is not UTF-8", TEST_CLIP, USB,
       joined({{"-hide_banner", "-t", "3"},
               USB_INPUT,
               {"-an", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "35", "-pix_fmt",
                "yuv420p", "-f", "matroska", "/t/c\xEF\xBF\xBD.mkv"}})},
  };
  for (const auto& c : cases) {
    const auto args = c.build(c.camera);
    ASSERT_TRUE(args.has_value()) << c.name << ": " << args.error();
    EXPECT_EQ(*args, c.expected) << c.name;
    // FFmpeg keeps only the last of a repeated option: one list, in one place.
    EXPECT_LE(std::ranges::count(*args, "-protocol_whitelist"), 1) << c.name;
  }
}

TEST(CameraArgs, QrGrabArguments) {
  const TestCameraBackend backend({{"Cam", {{640, 480, 15, "mjpeg"}}, std::nullopt, false}});
  const auto usb = build_frame_grab_args(
      {{.kind = CameraKind::usb, .device = "Cam", .width = 640, .height = 480, .fps = 15}, 8},
      backend);
  ASSERT_TRUE(usb);
  EXPECT_EQ(*usb, (std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-re", "-f",
                                            "lavfi", "-i", "testsrc2=size=640x480:rate=15", "-an",
                                            "-vf", "fps=4", "-frames:v", "8", "-pix_fmt", "gray",
                                            "-f", "rawvideo", "-"}));
  const auto rtsp =
      build_frame_grab_args({{.kind = CameraKind::rtsp, .url = "rtsp://h/"}, 8}, backend);
  ASSERT_TRUE(rtsp);
  EXPECT_EQ(rtsp->size(), 3u + 10u + 10u);
}

TEST(CameraArgs, AnInputThatCannotOpenFailsEveryCommandLine) {
  const struct {
    CameraInput camera;
    std::string_view error;
  } cases[] = {
      {{.kind = CameraKind::usb, .device = " Cam", .width = 320, .height = 240, .fps = 15},
       DEVICE_NOT_FOUND_TEXT},
      {{.kind = CameraKind::usb, .device = "Busy", .width = 320, .height = 240, .fps = 15},
       TEST_CAMERA_BUSY_TEXT},
      {{.kind = CameraKind::rtsp, .url = "http://h/x"}, "rtsp address refused"},
      {{.kind = CameraKind::rtsp, .url = "rtsp://h/\nx"}, "rtsp address refused"},
  };
  for (const auto& c : cases) {
    for (const Builder& build : {record({}), SNAPSHOT, FRAME_GRAB, TEST_CLIP}) {
      const auto args = build(c.camera);
      ASSERT_FALSE(args.has_value()) << c.camera.device << c.camera.url;
      EXPECT_EQ(args.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace lumetra::capture
