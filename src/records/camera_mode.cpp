/*
 * Reads a camera mode from JSON through a table of required fields, and writes one back under the
 * same four keys.
 */
#include "records/camera_mode.h"

#include "records/record_reader.h"

namespace lumetra::records {

ReadResult<CameraMode> read_camera_mode(const nlohmann::json& value) {
  // Built on the first call and shared by later ones; the keys here must match those in
  // to_json_value.
  static const RecordReader<CameraMode> reader(
      "struct CameraMode", {required_field("width", &CameraMode::width, read_u32),
                            required_field("height", &CameraMode::height, read_u32),
                            required_field("fps", &CameraMode::fps, read_u32),
                            required_field("format", &CameraMode::format, read_string)});
  return reader.read(value);
}

WireJson to_json_value(const CameraMode& mode) {
  WireJson out = WireJson::object();
  out["width"] = mode.width;
  out["height"] = mode.height;
  out["fps"] = mode.fps;
  out["format"] = mode.format;
  return out;
}

}  // namespace lumetra::records
