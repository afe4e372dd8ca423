/*
 * Supplies the starting values of the settings model: one complete document built from a data
 * root, and the enhancement word that this document shares with a default-constructed
 * ProcessingSettings.
 */
#include "state/settings_model.h"

namespace lumetra::state {

std::string default_enhance() {
  return "off";
}

AppSettings default_settings(const std::filesystem::path& data_root) {
  // Both cameras start disabled; the workstation code is a placeholder that
  // validation refuses, so an administrator must name the table before saving.
  const CameraSettings camera{.enabled = false,
                              .source = CameraSource{CameraSource::Usb{""}},
                              .width = 1280,
                              .height = 720,
                              .fps = 15};
  // Apart from the workstation code, these values pass the limits in validate_settings: crf 27
  // lies within 1 to 51 and concurrency is exactly 1. For the data root /srv/x the folders are
  // /srv/x/temp and /srv/x/videos; nothing is created on disk here.
  return AppSettings{
      .workstations = {Workstation{.code = "UNCONFIGURED", .camera1 = camera, .camera2 = camera}},
      .storage = StorageSettings{.temp_root = data_root / "temp",
                                 .video_root = data_root / "videos",
                                 .min_free_space_gb = 10,
                                 .retention_days = 60},
      .processing = ProcessingSettings{.layout = "pip",
                                       .concurrency = 1,
                                       .crf = 27,
                                       .preset = "veryfast",
                                       .enhance = default_enhance(),
                                       .upscale_to_height = std::nullopt},
  };
}

}  // namespace lumetra::state
