#pragma once
// The configuration of one installation: the workstations with their two
// camera slots, the storage folders and limits, and the merge parameters.
// Plain values: a copy is a deep copy.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lumetra::state {

// The RTSP transport that FFmpeg uses for a network camera.
enum class RtspTransport { Tcp, Udp };

// Where a camera's picture comes from: a local capture device or an RTSP stream.
struct CameraSource {
  // A local capture device, named exactly as the device listing gives it.
  struct Usb {
    std::string device_name;
    friend bool operator==(const Usb&, const Usb&) = default;
  };
  // A network camera reached by its stream address.
  struct Rtsp {
    std::string url;
    RtspTransport transport = RtspTransport::Tcp;
    friend bool operator==(const Rtsp&, const Rtsp&) = default;
  };

  std::variant<Usb, Rtsp> value;  // a Usb source with an empty device name by default

  friend bool operator==(const CameraSource&, const CameraSource&) = default;
};

// One camera slot of a workstation; width, height and fps are the capture mode.
struct CameraSettings {
  bool enabled = false;
  CameraSource source{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 0;

  friend bool operator==(const CameraSettings&, const CameraSettings&) = default;
};

// One packing table, by its workstation code (kept as written; lookups normalise it).
struct Workstation {
  std::string code{};
  CameraSettings camera1{};
  CameraSettings camera2{};

  friend bool operator==(const Workstation&, const Workstation&) = default;
};

// Recording folders (in progress, final videos) and the space and age limits.
struct StorageSettings {
  std::filesystem::path temp_root{};
  std::filesystem::path video_root{};
  std::uint64_t min_free_space_gb = 0;
  std::uint32_t retention_days = 0;

  friend bool operator==(const StorageSettings&, const StorageSettings&) = default;
};

// "off": the enhancement of a merge when the settings name none.
std::string default_enhance();

// Parameters of the merge into the final video.
struct ProcessingSettings {
  std::string layout{};
  std::uint32_t concurrency = 0;
  std::uint32_t crf = 0;
  std::string preset{};
  std::string enhance = default_enhance();
  std::optional<std::uint32_t> upscale_to_height{};

  friend bool operator==(const ProcessingSettings&, const ProcessingSettings&) = default;
};

// The whole settings document.
struct AppSettings {
  std::vector<Workstation> workstations{};
  StorageSettings storage{};
  ProcessingSettings processing{};

  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// The settings of an installation that never saved any, for the given data root.
AppSettings default_settings(const std::filesystem::path& data_root);

}  // namespace lumetra::state
