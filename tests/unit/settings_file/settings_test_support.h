#pragma once
// Valid settings on real temporary folders, for the settings tests.

#include <filesystem>
#include <string>

#include "state/settings_model.h"

namespace lumetra::state::test {

inline CameraSettings usb_camera(std::string device, bool enabled = true) {
  return CameraSettings{.enabled = enabled,
                        .source = CameraSource{CameraSource::Usb{std::move(device)}},
                        .width = 1280,
                        .height = 720,
                        .fps = 15};
}

inline CameraSettings rtsp_camera(std::string url, bool enabled = true) {
  return CameraSettings{
      .enabled = enabled,
      .source = CameraSource{CameraSource::Rtsp{std::move(url), RtspTransport::Tcp}},
      .width = 1920,
      .height = 1080,
      .fps = 25};
}

// One workstation "BAN-1" with one enabled USB camera; roots under `base`.
inline AppSettings valid_settings(const std::filesystem::path& base) {
  AppSettings settings = default_settings(base);
  settings.workstations[0].code = "BAN-1";
  settings.workstations[0].camera1 = usb_camera("Cam A");
  return settings;
}

}  // namespace lumetra::state::test
