#include "application/recording/camera_input.h"

#include <variant>

namespace lumetra::application {

ffmpeg::CameraInput camera_input(const state::CameraSource& source, std::uint32_t width,
                                 std::uint32_t height, std::uint32_t fps) {
  ffmpeg::CameraInput input{.width = width, .height = height, .fps = fps};
  if (const auto* rtsp = std::get_if<state::CameraSource::Rtsp>(&source.value)) {
    input.kind = ffmpeg::CameraKind::rtsp;
    input.url = rtsp->url;
    input.transport = rtsp->transport == state::RtspTransport::Udp ? ffmpeg::RtspTransport::udp
                                                                   : ffmpeg::RtspTransport::tcp;
  } else {
    input.device = std::get<state::CameraSource::Usb>(source.value).device_name;
  }
  return input;
}

ffmpeg::CameraInput camera_input(const state::CameraSettings& camera) {
  return camera_input(camera.source, camera.width, camera.height, camera.fps);
}

}  // namespace lumetra::application
