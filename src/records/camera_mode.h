#pragma once
// One capture mode of a camera: read as the `mode` argument of
// validate_camera_mode and written inside a CameraModeList.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "records/json_read.h"
#include "records/json_write.h"

namespace lumetra::records {

// A capture size, frame rate and the pixel format or codec the device reports.
struct CameraMode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 0;
  std::string format{};

  friend bool operator==(const CameraMode&, const CameraMode&) = default;
};

// Reads a CameraMode in the object or array form.
ReadResult<CameraMode> read_camera_mode(const nlohmann::json& value);

// {"width","height","fps","format"} in that order.
WireJson to_json_value(const CameraMode& mode);

}  // namespace lumetra::records
