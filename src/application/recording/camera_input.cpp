/*
 * Maps a camera's configured source to FFmpeg arguments. The kind of source decides the path: an
 * RTSP address goes to the network builders, a USB device name to the capture backend passed in. A
 * snapshot starts from the same input arguments as a recording, so both open a camera the same
 * way.
 */
#include "application/recording/camera_input.h"

#include <variant>

#include "infrastructure/capture/input_args.h"

namespace lumetra::application {

const char* transport_text(state::RtspTransport transport) {
  return transport == state::RtspTransport::Udp ? "udp" : "tcp";
}

std::expected<std::vector<std::string>, std::string> build_input_args(
    const state::CameraSource& source, std::uint32_t width, std::uint32_t height, std::uint32_t fps,
    const capture::CaptureBackend& backend) {
  if (const auto* rtsp = std::get_if<state::CameraSource::Rtsp>(&source.value)) {
    // A settings file written before addresses were checked on saving may
    // still hold one that is not a camera stream.
    if (!capture::is_openable_rtsp_address(rtsp->url)) {
      return std::unexpected(std::string("rtsp address refused"));
    }
    return capture::build_rtsp_input_args(rtsp->url, transport_text(rtsp->transport));
  }
  // std::get throws on any alternative but Usb, so a new kind of source needs its own branch above
  // this line.
  const auto& usb = std::get<state::CameraSource::Usb>(source.value);
  return backend.input_args(usb.device_name, width, height, fps);
}

std::vector<std::string> build_encoder_args(const state::CameraSource& source,
                                            const std::vector<std::string>& available_encoders) {
  if (std::holds_alternative<state::CameraSource::Rtsp>(source.value)) {
    // A copied stream needs no encoder, so the list of available ones does not matter here.
    return capture::build_copy_encoder_args();
  }
  return capture::build_device_encoder_args(available_encoders);
}

std::expected<std::vector<std::string>, std::string> build_snapshot_args(
    const state::CameraSource& source, std::uint32_t width, std::uint32_t height, std::uint32_t fps,
    const std::filesystem::path& output, const capture::CaptureBackend& backend) {
  auto input = build_input_args(source, width, height, fps, backend);
  // The input's error passes through unchanged, so a snapshot reports the same text as a recording
  // would.
  if (!input) return std::unexpected(input.error());
  const bool network = std::holds_alternative<state::CameraSource::Rtsp>(source.value);
  return capture::build_snapshot_args(*input, network, output);
}

}  // namespace lumetra::application
