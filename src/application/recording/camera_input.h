#pragma once
// A configured camera as the FFmpeg layer takes it: a local device by its
// name as stored (not trimmed), or a network stream by its address and
// transport, at the configured mode. The recording, the camera tests and the
// QR scan all start from it; capture/camera_args.h makes their command lines.

#include <cstdint>

#include "infrastructure/ffmpeg/camera_plans.h"
#include "state/settings_model.h"

namespace lumetra::application {

ffmpeg::CameraInput camera_input(const state::CameraSource& source, std::uint32_t width,
                                 std::uint32_t height, std::uint32_t fps);

// The camera's source at its own mode.
ffmpeg::CameraInput camera_input(const state::CameraSettings& camera);

}  // namespace lumetra::application
