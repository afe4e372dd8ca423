#pragma once
// Cameras for tests, in place of the machine's devices: a JSON file lists
// them, and each captures from FFmpeg's synthetic source, so every FFmpeg run
// stays real. Switched on by the environment variable LUMETRA_TEST_CAMERAS
// (see system_capture_backend), never in production.
//
//   {"cameras": [{"name": "Test Cam A",
//                 "modes": [{"format": "mjpeg", "width": 1280, "height": 720, "fps": 30}],
//                 "image": null,
//                 "failOpen": false}]}
//
// "image": a picture file shown looped at the mode's size and rate instead of
// the moving pattern (QR tests); its path may hold only letters, digits and
// "/", ".", "_", "-", "+". "failOpen": true makes opening the camera fail at
// once, as a busy device does; the camera is still listed.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/capture/capture_backend.h"

namespace lumetra::capture {

struct TestCamera {
  std::string name;
  std::vector<CaptureMode> modes;
  std::optional<std::filesystem::path> image;
  bool fail_open = false;
};

inline constexpr std::string_view TEST_CAMERA_BUSY_TEXT = "capture device busy";

class TestCameraBackend final : public CaptureBackend {
 public:
  explicit TestCameraBackend(std::vector<TestCamera> cameras) : cameras_(std::move(cameras)) {}

  std::expected<std::vector<std::string>, std::string> list_devices() const override;
  std::expected<std::vector<CaptureMode>, std::string> list_modes(
      std::string_view device_name) const override;
  // "-re" "-f" "lavfi" "-i" "testsrc2=size=WxH:rate=F", or the image looped
  // and scaled to WxH at F; TEST_CAMERA_BUSY_TEXT for a failOpen camera.
  std::expected<std::vector<std::string>, std::string> input_args(std::string_view device_name,
                                                                  std::uint32_t width,
                                                                  std::uint32_t height,
                                                                  std::uint32_t fps) const override;

 private:
  const TestCamera* find(std::string_view name) const;
  std::vector<TestCamera> cameras_;
};

// Reads the JSON form above; the error names what is wrong with the file.
std::expected<std::vector<TestCamera>, std::string> parse_test_cameras(std::string_view json);
std::expected<std::vector<TestCamera>, std::string> load_test_cameras(
    const std::filesystem::path& file);

}  // namespace lumetra::capture
