#pragma once
// USB cameras on Linux, read from the kernel's V4L2 interface: the capture
// nodes under /dev, their card names and the formats, sizes and frame rates
// they enumerate. FFmpeg's own V4L2 listing prints no frame rates, so it is
// not used. The device calls go through V4l2Io, so tests can play a device.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/capture/capture_backend.h"

namespace lumetra::capture {

class V4l2Io {
 public:
  virtual ~V4l2Io() = default;
  // The video nodes ("/dev/video0", ...) in any order.
  virtual std::vector<std::filesystem::path> video_nodes() = 0;
  // A descriptor, or -1 when the node cannot be opened.
  virtual int open_node(const std::filesystem::path& node) = 0;
  virtual void close_node(int fd) = 0;
  // The ioctl: 0 on success, -1 on failure (the end of an enumeration too).
  virtual int control(int fd, unsigned long request, void* argument) = 0;
};

// The machine's /dev and ioctl(2).
std::shared_ptr<V4l2Io> system_v4l2_io();

// One capture device: the name shown to the user and the node that opens it.
struct V4l2Device {
  std::string name;
  std::filesystem::path node;
  friend bool operator==(const V4l2Device&, const V4l2Device&) = default;
};

// The nodes named video<N>, in numeric order of N; others are dropped.
std::vector<std::filesystem::path> sort_video_nodes(std::vector<std::filesystem::path> nodes);

// The nodes that capture video (metadata and output nodes dropped), named by
// their card. A card name already taken gets its bus info added ("Name
// (usb-0000:00:14.0-2)"), or else its node, so two identical cameras stay
// apart. Nodes that cannot be opened or queried are left out.
std::vector<V4l2Device> enumerate_v4l2_devices(V4l2Io& io);

// The modes of one node: every format, its frame sizes and their frame rates.
// A stepwise or continuous range counts as its minimum size and its lowest
// rate (the longest interval). FFmpeg's names for the formats (yuyv422,
// mjpeg, h264, nv12, yuv420p, gray; "unknown" otherwise). Duplicates and a
// rate of 0 dropped; a size without frame intervals gives no mode.
std::vector<CaptureMode> enumerate_v4l2_modes(V4l2Io& io, const std::filesystem::path& node);

// A frame interval (seconds per frame) as a whole frame rate, rounded half
// away from zero; 0 for a zero numerator.
std::uint32_t interval_to_fps(std::uint32_t numerator, std::uint32_t denominator);

// The capture backend over V4L2. Each listing runs under LISTING_TIME_LIMIT.
class V4l2Backend final : public CaptureBackend {
 public:
  explicit V4l2Backend(std::shared_ptr<V4l2Io> io,
                       std::chrono::nanoseconds time_limit = LISTING_TIME_LIMIT)
      : io_(std::move(io)), time_limit_(time_limit) {}

  std::expected<std::vector<std::string>, std::string> list_devices() const override;
  std::expected<std::vector<CaptureMode>, std::string> list_modes(
      std::string_view device_name) const override;
  // The node is found by the name now; the format is that of the first mode
  // listed with this size and rate.
  std::expected<std::vector<std::string>, std::string> input_args(std::string_view device_name,
                                                                  std::uint32_t width,
                                                                  std::uint32_t height,
                                                                  std::uint32_t fps) const override;

 private:
  std::shared_ptr<V4l2Io> io_;
  std::chrono::nanoseconds time_limit_;
};

}  // namespace lumetra::capture
