#pragma once
// Local capture devices (USB cameras) as FFmpeg sees them: which devices there
// are, which modes each offers, and the FFmpeg input arguments that open one.
// The program uses one backend for its whole run (system_capture_backend):
// the machine's V4L2 devices, or, in tests, the cameras described by the file
// that LUMETRA_TEST_CAMERAS names.
//
// Errors are short English texts for logs and tests; the commands reply with
// their own messages instead.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::capture {

// A capture size, frame rate and the pixel format or codec as FFmpeg names it
// ("yuyv422", "mjpeg", ...; "unknown" when it has no name for it).
struct CaptureMode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 0;
  std::string format{};
  friend bool operator==(const CaptureMode&, const CaptureMode&) = default;
};

// A listing that runs longer fails: a hung driver must not hang start-up or a
// settings save.
inline constexpr std::chrono::seconds LISTING_TIME_LIMIT{30};

inline constexpr std::string_view NO_MODES_TEXT = "no supported video modes found";
inline constexpr std::string_view MODE_NOT_SUPPORTED_TEXT = "camera mode is not supported";
inline constexpr std::string_view DEVICE_NOT_FOUND_TEXT = "capture device not found";
inline constexpr std::string_view LISTING_TIMED_OUT_TEXT = "capture listing timed out";

class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;

  // Device names in a stable order, without duplicates. No device at all is
  // an empty list, not an error.
  virtual std::expected<std::vector<std::string>, std::string> list_devices() const = 0;

  // The modes of the named device in listing order, without duplicates (all
  // four fields compared) and without a frame rate of 0. No mode is
  // NO_MODES_TEXT; an unknown name DEVICE_NOT_FOUND_TEXT.
  virtual std::expected<std::vector<CaptureMode>, std::string> list_modes(
      std::string_view device_name) const = 0;

  // The FFmpeg arguments that open the named device at the mode, ending with
  // the "-i" and its input; the device is looked up now, so a camera plugged
  // into another port is still found by its name. Fails when the device is
  // gone or cannot be opened.
  virtual std::expected<std::vector<std::string>, std::string> input_args(
      std::string_view device_name, std::uint32_t width, std::uint32_t height,
      std::uint32_t fps) const = 0;
};

// Succeeds when the device lists a mode of this width, height and fps (the
// format is not compared); else the listing's error or MODE_NOT_SUPPORTED_TEXT.
std::expected<void, std::string> check_camera_mode(const CaptureBackend& backend,
                                                   std::string_view device_name,
                                                   std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t fps);

// The backend of this program run, made at the first call: the test cameras
// when LUMETRA_TEST_CAMERAS names a file (a backend whose every call fails
// when that file cannot be read), else the V4L2 devices of this machine.
std::shared_ptr<const CaptureBackend> system_capture_backend();

}  // namespace lumetra::capture
