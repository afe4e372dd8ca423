/*
 * Chooses the capture backend for the process and checks a wanted mode against what a device
 * lists. The choice is made once, from the environment, and kept in a static that callers share. A
 * failure to load the test cameras is turned into a backend that reports it on each call, so the
 * choice itself cannot return an error.
 */
#include "infrastructure/capture/capture_backend.h"

#include <cstdlib>

#include "infrastructure/capture/test_cameras.h"
#include "infrastructure/capture/v4l2_backend.h"

namespace lumetra::capture {
namespace {

// Every call fails with the same text: a test camera file that cannot be read
// must show, not fall back to the real devices.
class BrokenBackend final : public CaptureBackend {
 public:
  explicit BrokenBackend(std::string error) : error_(std::move(error)) {}
  std::expected<std::vector<std::string>, std::string> list_devices() const override {
    return std::unexpected(error_);
  }
  std::expected<std::vector<CaptureMode>, std::string> list_modes(std::string_view) const override {
    return std::unexpected(error_);
  }
  std::expected<std::vector<std::string>, std::string> input_args(std::string_view, std::uint32_t,
                                                                  std::uint32_t,
                                                                  std::uint32_t) const override {
    return std::unexpected(error_);
  }

 private:
  std::string error_;
};

std::shared_ptr<const CaptureBackend> make_backend() {
  // The one place the test cameras are switched on.
  const char* test_cameras = std::getenv("LUMETRA_TEST_CAMERAS");
  // A variable that is set but empty counts as unset and leads to the real devices.
  if (test_cameras != nullptr && *test_cameras != '\0') {
    auto backend = load_test_cameras(test_cameras);
    if (!backend) return std::make_shared<BrokenBackend>(backend.error());
    return std::make_shared<TestCameraBackend>(std::move(*backend));
  }
  return std::make_shared<V4l2Backend>(system_v4l2_io());
}

}  // namespace

std::expected<void, std::string> check_camera_mode(const CaptureBackend& backend,
                                                   std::string_view device_name,
                                                   std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t fps) {
  // The device is listed anew on each check, so the answer reflects what it offers now. A failed
  // listing passes on its own error, which keeps "device not found" apart from "mode not
  // supported".
  auto modes = backend.list_modes(device_name);
  if (!modes) return std::unexpected(modes.error());
  for (const CaptureMode& mode : *modes) {
    if (mode.width == width && mode.height == height && mode.fps == fps) return {};
  }
  return std::unexpected(std::string(MODE_NOT_SUPPORTED_TEXT));
}

std::shared_ptr<const CaptureBackend> system_capture_backend() {
  // The initialisation of a local static runs once even when threads race for it. Changing the
  // variable after the first call therefore has no effect.
  static const std::shared_ptr<const CaptureBackend> backend = make_backend();
  return backend;
}

}  // namespace lumetra::capture
