#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <gtest/gtest.h>

#include "application/cameras/check.h"
#include "application/cameras/rtsp.h"
#include "application/cameras/qr.h"
#include "infrastructure/capture/test_cameras.h"

namespace lumetra::application {
namespace {

records::RtspUrlRequest request(std::string brand, std::string host, std::uint16_t port,
                                std::string user, std::string password, bool sub) {
  return {std::move(brand), std::move(host), port, std::move(user), std::move(password), sub};
}

TEST(RtspTemplates, BrandsAndAccounts) {
  struct Case {
    records::RtspUrlRequest request;
    std::string_view url;
  };
  const Case cases[] = {
      {request(" HikVision ", "192.168.1.10", 554, "admin", "p@ss: /x", false),
       "rtsp://admin:p%40ss%3A%20%2Fx@192.168.1.10:554/Streaming/Channels/101"},
      {request("hikvision", "h", 554, "admin", "", true),
       "rtsp://admin:@h:554/Streaming/Channels/102"},
      {request("dahua", "h", 554, "u", "p", false),
       "rtsp://u:p@h:554/cam/realmonitor?channel=1&subtype=0"},
      {request("imou", "h", 554, "u", "p", true),
       "rtsp://u:p@h:554/cam/realmonitor?channel=1&subtype=1"},
      {request("TPLink", "h", 554, "u", "p", false), "rtsp://u:p@h:554/stream1"},
      {request("tp-link", "h", 554, "u", "p", false), "rtsp://u:p@h:554/"},
      {request("reolink", "h", 554, "u", "p", true), "rtsp://u:p@h:554/h264Preview_01_sub"},
      {request("uniview", "h", 554, "u", "p", true), "rtsp://u:p@h:554/media/video2"},
      {request("", " 10.0.0.5 ", 8554, "", "", false), "rtsp://:@10.0.0.5:8554/"},
      {request("x", "", 0, "é~.-_", "a+b", false), "rtsp://%C3%A9~.-_:a%2Bb@:0/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_rtsp_url(c.request.brand, c.request), c.url) << c.request.brand;
  }
}

TEST(QrCodes, Normalisation) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://track.example/?code=spx123", "SPX123"},
      {"https://x.example/a?b=1&id=VN0001", "VN0001"},
      {"  spx987\n", "SPX987"},
      {"https://x.example/t/ ab c \t", "AB C"},
      {"https://x.example/t/", ""},
      {"mã/đơn-é1", "đơN-é1"},  // only ASCII letters change case
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(normalize_scanned_code(text), code) << text;
}

// A grey frame of the size with the code's modules drawn in its middle.
std::string frame_with_qr(const std::string& text, std::uint32_t width, std::uint32_t height) {
  std::string frame(std::size_t{width} * height, '\xff');
  const auto matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).encode(text, 200, 200);
  const int left = static_cast<int>(width) / 2 - 100;
  const int top = static_cast<int>(height) / 2 - 100;
  for (int y = 0; y < matrix.height(); ++y) {
    for (int x = 0; x < matrix.width(); ++x) {
      if (matrix.get(x, y)) frame[std::size_t(top + y) * width + std::size_t(left + x)] = '\0';
    }
  }
  return frame;
}

TEST(QrCodes, FramesAreReadInOrderAndPartialFramesIgnored) {
  const std::string blank(640u * 480u, '\x80');
  const std::string first = frame_with_qr("FIRST", 640, 480);
  const std::string second = frame_with_qr("SECOND", 640, 480);

  EXPECT_EQ(decode_qr_frames(first, 640, 480), "FIRST");
  EXPECT_EQ(decode_qr_frames(blank + second + first, 640, 480), "SECOND");
  EXPECT_EQ(decode_qr_frames(blank + blank + blank, 640, 480), std::nullopt);
  EXPECT_EQ(decode_qr_frames(blank + blank + first + "x", 640, 480), "FIRST");
  // Less than one frame.
  EXPECT_EQ(decode_qr_frames(first.substr(0, 300000), 640, 480), std::nullopt);
  EXPECT_EQ(decode_qr_frames(first, 0, 480), std::nullopt);
  EXPECT_EQ(decode_qr_frames(first, 640, 0), std::nullopt);
  // Cut at the wrong width, the rows shear and no code is found.
  EXPECT_EQ(decode_qr_frames(first + first, 480, 360), std::nullopt);
}

TEST(QrCodes, GrabArguments) {
  const capture::TestCameraBackend backend(
      {{"Cam", {{640, 480, 15, "mjpeg"}}, std::nullopt, false}});
  const auto usb = build_qr_capture_args(state::CameraSource{state::CameraSource::Usb{"Cam"}}, 640,
                                         480, 15, 8, backend);
  ASSERT_TRUE(usb);
  EXPECT_EQ(*usb, (std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-re", "-f",
                                            "lavfi", "-i", "testsrc2=size=640x480:rate=15", "-an",
                                            "-vf", "fps=4", "-frames:v", "8", "-pix_fmt", "gray",
                                            "-f", "rawvideo", "-"}));
  const auto rtsp = build_qr_capture_args(
      state::CameraSource{state::CameraSource::Rtsp{"rtsp://h/", state::RtspTransport::Tcp}}, 0, 0,
      0, 8, backend);
  ASSERT_TRUE(rtsp);
  EXPECT_EQ(rtsp->size(), 3u + 10u + 10u);
}

TEST(SourceTests, PictureReport) {
  struct Case {
    const char* report;
    std::optional<StreamPicture> expected;
  };
  const Case cases[] = {
      {R"({"streams":[{"codec_name":"mjpeg","width":640,"height":480}]})",
       StreamPicture{640, 480, "mjpeg"}},
      {R"({"streams":[{"width":640,"height":480}]})", StreamPicture{640, 480, "khác"}},
      {R"({"streams":[{"codec_name":7,"width":1,"height":2}]})", StreamPicture{1, 2, "khác"}},
      {R"({"streams":[]})", std::nullopt},
      {R"({"streams":[{"codec_name":"mjpeg","width":"1920","height":1080}]})", std::nullopt},
      {R"({"streams":[{"width":-1,"height":1080}]})", std::nullopt},
      {R"({"streams":[{"width":4294967296,"height":1080}]})", std::nullopt},
      {R"({"streams":[{"width":1.5,"height":1080}]})", std::nullopt},
      {R"({})", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_ffprobe_stream(c.report), c.expected) << c.report;
}

TEST(SourceTests, FileNameLeavesTheAccountOut) {
  const auto rtsp = [](std::string url) {
    return state::CameraSource{
        state::CameraSource::Rtsp{std::move(url), state::RtspTransport::Tcp}};
  };
  EXPECT_EQ(source_file_name(rtsp("rtsp://admin:p@ss@10.0.0.5:554/live")),
            "rtsp://10.0.0.5:554/live");
  EXPECT_EQ(source_file_name(rtsp("rtsp://10.0.0.5/a@b")), "rtsp://10.0.0.5/a@b");
  EXPECT_EQ(source_file_name(rtsp("rtsp://u:p@host")), "rtsp://host");
  EXPECT_EQ(source_file_name(rtsp("no-slashes@x")), "no-slashes@x");
  EXPECT_EQ(source_file_name(state::CameraSource{state::CameraSource::Usb{" a@b "}}), " a@b ");
}

TEST(SourceTests, OnlyStreamAddressesReachFfmpeg) {
  for (const char* url : {"rtsp://h/x", "RTSPS://h/x", "rtsp://"})
    EXPECT_TRUE(is_rtsp_address(url));
  for (const char* url :
       {"file:/etc/passwd", "concat:a|b", "http://h/", " rtsp://h/", "rtsp:/h", "/dev/video0"}) {
    EXPECT_FALSE(is_rtsp_address(url)) << url;
  }
  // A control character could end the request line; an address past the
  // limit is no camera's.
  for (const std::string& url :
       {std::string("rtsp://h/a\nOPTIONS * RTSP/1.0"), std::string("rtsp://h/a\rb"),
        std::string("rtsp://h/\x7f"), std::string("rtsp://h/a\0b", 11),
        "rtsp://h/" + std::string(2040, 'a')}) {
    EXPECT_FALSE(is_rtsp_address(url)) << url.size();
  }
  EXPECT_TRUE(is_rtsp_address("rtsp://h/" + std::string(2048 - 9, 'a')));
}

}  // namespace
}  // namespace lumetra::application
