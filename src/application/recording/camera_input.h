#pragma once
// The FFmpeg arguments of every command line that reads a configured camera:
// how the camera is opened, which encoder records it, and the one-picture
// snapshot. The recording, the camera tests and the QR scan build on these.
//
//   auto input = build_input_args(camera.source, camera.width, camera.height,
//                                 camera.fps, *state.recording.capture);
//   auto encoder = build_encoder_args(camera.source, state.recording.available_encoders);
//
// A USB camera is looked up by its device name each time (on this machine a
// V4L2 node, in tests a synthetic camera), so that failure is the only one
// here besides an RTSP address that is not a camera stream's.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "infrastructure/capture/capture_backend.h"
#include "state/settings_model.h"

namespace lumetra::application {

// USB: the backend's input for the device name as stored (not trimmed) at
// width x height and fps, or its error (device gone, busy). RTSP: the
// protocol whitelist, the transport, wall-clock time stamps, a 256 MB buffer
// and the URL as stored, or "rtsp address refused" when the URL fails
// capture::is_openable_rtsp_address; width, height and fps are not used.
std::expected<std::vector<std::string>, std::string> build_input_args(
    const state::CameraSource& source, std::uint32_t width, std::uint32_t height, std::uint32_t fps,
    const capture::CaptureBackend& backend);

// RTSP: "-c:v" "copy". USB: the preferred usable hardware H.264 encoder, else
// libx264 ultrafast CRF 27.
std::vector<std::string> build_encoder_args(const state::CameraSource& source,
                                            const std::vector<std::string>& available_encoders);

// One JPEG of the source at `output` (overwritten); an RTSP source gets an 8 s
// network time-out. Fails as build_input_args does.
std::expected<std::vector<std::string>, std::string> build_snapshot_args(
    const state::CameraSource& source, std::uint32_t width, std::uint32_t height, std::uint32_t fps,
    const std::filesystem::path& output, const capture::CaptureBackend& backend);

// "tcp" or "udp".
const char* transport_text(state::RtspTransport transport);

}  // namespace lumetra::application
