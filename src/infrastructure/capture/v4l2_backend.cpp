/*
 * Turns what the V4L2 ioctls report into camera names, capture modes and FFmpeg input arguments.
 * Each V4l2Backend method hands a lambda to run_with_time_limit, which runs it on another thread.
 * Inside it the nodes are sorted, opened and queried afresh, since nothing is cached between
 * calls, and a camera name is resolved to a node anew each time. Lists are read by raising an
 * index until the ioctl fails, so a failed ioctl ends a list and is not reported as an error.
 */
#include "infrastructure/capture/v4l2_backend.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "base/unique_fd.h"
#include "infrastructure/capture/input_args.h"
#include "infrastructure/capture/time_limit.h"

namespace lumetra::capture {
namespace {

class SystemV4l2Io final : public V4l2Io {
 public:
  std::vector<std::filesystem::path> video_nodes() override {
    std::vector<std::filesystem::path> nodes;
    std::error_code error;
    // An unreadable /dev ends the loop through the error code, so the caller gets the nodes found
    // so far, possibly none, and no exception.
    for (std::filesystem::directory_iterator it("/dev", error), end; !error && it != end;
         it.increment(error)) {
      if (it->path().filename().string().starts_with("video")) nodes.push_back(it->path());
    }
    return nodes;
  }
  int open_node(const std::filesystem::path& node) override {
    // O_CLOEXEC keeps a child process started during a listing from inheriting the descriptor and
    // holding the camera open.
    return ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  void close_node(int fd) override { ::close(fd); }
  int control(int fd, unsigned long request, void* argument) override {
    int result = 0;
    // A signal can interrupt the ioctl. Without the retry, that -1 would look like the end of an
    // enumeration and cut the list short.
    do {
      result = ::ioctl(fd, request, argument);
    } while (result == -1 && errno == EINTR);
    return result == -1 ? -1 : 0;
  }
};

// A node's descriptor is closed through the same seam that opened it.
struct CloseNode {
  // Not owned: the V4l2Io must outlive the descriptor it has to close.
  V4l2Io* io = nullptr;
  int operator()(int fd) const {
    io->close_node(fd);
    return 0;
  }
};

class OpenNode {
 public:
  OpenNode(V4l2Io& io, const std::filesystem::path& node)
      : io_(io), fd_(io.open_node(node), CloseNode{&io}) {}
  bool ok() const { return fd_.valid(); }
  int control(unsigned long request, void* argument) {
    return io_.control(fd_.get(), request, argument);
  }

 private:
  V4l2Io& io_;
  base::BasicUniqueFd<CloseNode> fd_;
};

// A fixed-size text field of a V4L2 struct, up to its first NUL.
template <std::size_t N>
std::string field_text(const __u8 (&field)[N]) {
  // The field need not hold a NUL: a 32-byte card name that fills it gives 32 characters, and
  // strnlen stops there.
  const auto* begin = reinterpret_cast<const char*>(field);
  return std::string(begin, strnlen(begin, N));
}

// MJPEG and JPEG share one name, so a device offering both at the same size and rate ends up with
// a single mode in add_mode.
std::string format_name(std::uint32_t pixel_format) {
  switch (pixel_format) {
    case V4L2_PIX_FMT_YUYV:
      return "yuyv422";
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
      return "mjpeg";
    case V4L2_PIX_FMT_H264:
      return "h264";
    case V4L2_PIX_FMT_NV12:
      return "nv12";
    case V4L2_PIX_FMT_YUV420:
      return "yuv420p";
    case V4L2_PIX_FMT_GREY:
      return "gray";
    default:
      return "unknown";
  }
}

std::optional<std::uint64_t> node_number(const std::filesystem::path& node) {
  const std::string name = node.filename().string();
  // "video" is 5 characters long, so a bare "video" has no number.
  if (!name.starts_with("video") || name.size() == 5) return std::nullopt;
  std::uint64_t number = 0;
  const char* begin = name.data() + 5;
  const char* end = name.data() + name.size();
  const auto [stop, error] = std::from_chars(begin, end, number);
  // The digits must reach the end of the name: "video12" gives 12, while "video1a" and a number
  // too large for 64 bits give nullopt.
  if (error != std::errc{} || stop != end) return std::nullopt;
  return number;
}

void add_mode(std::vector<CaptureMode>& modes, CaptureMode mode) {
  // A rate is 0 for a zero numerator, but also when it rounds down: an interval of 5/2 seconds is
  // 0.4 frames per second.
  if (mode.fps == 0) return;
  // Appending keeps the order in which the driver lists the modes, and input_args relies on that
  // order to pick a format.
  if (std::ranges::find(modes, mode) == modes.end()) modes.push_back(std::move(mode));
}

// The frame rates of one size: each discrete interval, or the lowest rate of a range.
void add_rates(OpenNode& device, std::uint32_t pixel_format, std::uint32_t width,
               std::uint32_t height, const std::string& name, std::vector<CaptureMode>& modes) {
  for (std::uint32_t index = 0;; ++index) {
    // Zeroed for each query, because V4L2 expects the reserved fields to be 0.
    v4l2_frmivalenum interval{};
    interval.index = index;
    interval.pixel_format = pixel_format;
    interval.width = width;
    interval.height = height;
    if (device.control(VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0) return;
    if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
      add_mode(modes,
               {width, height,
                interval_to_fps(interval.discrete.numerator, interval.discrete.denominator), name});
      continue;
    }
    // The longest interval is the lowest rate: a range from 1/30 to 1/5 second gives 5. One entry
    // describes the whole range, so there is no further index to ask for.
    add_mode(modes,
             {width, height,
              interval_to_fps(interval.stepwise.max.numerator, interval.stepwise.max.denominator),
              name});
    return;
  }
}

// Goes through the full enumeration because names get their bus or node suffix there; comparing
// bare card names would miss the suffixed ones.
std::optional<V4l2Device> find_device(V4l2Io& io, std::string_view name) {
  for (V4l2Device& device : enumerate_v4l2_devices(io)) {
    if (device.name == name) return std::move(device);
  }
  return std::nullopt;
}

}  // namespace

std::shared_ptr<V4l2Io> system_v4l2_io() {
  return std::make_shared<SystemV4l2Io>();
}

std::vector<std::filesystem::path> sort_video_nodes(std::vector<std::filesystem::path> nodes) {
  // Must come before the sort, whose key dereferences the number. Equal numbers such as "video1"
  // and "video01" keep their incoming order.
  std::erase_if(nodes, [](const auto& node) { return !node_number(node); });
  std::ranges::stable_sort(nodes, {}, [](const auto& node) { return *node_number(node); });
  return nodes;
}

std::uint32_t interval_to_fps(std::uint32_t numerator, std::uint32_t denominator) {
  if (numerator == 0) return 0;
  // The interval is seconds per frame, so the fraction is turned over: 1001/30000 is 29.97 and
  // becomes 30.
  const double rate = std::round(static_cast<double>(denominator) / numerator);
  // Keeps the cast within range; the largest input, 4294967295/1, lands exactly on the cap.
  return static_cast<std::uint32_t>(
      std::min(rate, double{std::numeric_limits<std::uint32_t>::max()}));
}

std::vector<V4l2Device> enumerate_v4l2_devices(V4l2Io& io) {
  std::vector<V4l2Device> devices;
  for (const std::filesystem::path& node : sort_video_nodes(io.video_nodes())) {
    // Lives for one pass of the loop, so each node is closed before the next is opened, on the
    // early continues too.
    OpenNode device(io, node);
    if (!device.ok()) continue;
    v4l2_capability capability{};
    if (device.control(VIDIOC_QUERYCAP, &capability) != 0) continue;
    // capabilities covers the whole physical device, device_caps only this node. A webcam's
    // metadata node can show video capture in the first and not in the second, so the second
    // decides when the driver fills it in.
    const std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0
                                   ? capability.device_caps
                                   : capability.capabilities;
    if ((caps & V4L2_CAP_VIDEO_CAPTURE) == 0) continue;

    std::string name = field_text(capability.card);
    if (name.empty()) name = node.filename().string();
    const auto taken = [&devices](const std::string& candidate) {
      return std::ranges::any_of(devices, [&](const auto& d) { return d.name == candidate; });
    };
    // The lowest-numbered node keeps the bare name. With three nodes called "Cam", the last two
    // both on bus "usb-1", the names are "Cam", "Cam (usb-1)" and "Cam (/dev/video4)" if the third
    // is video4.
    if (taken(name)) {
      const std::string bus = field_text(capability.bus_info);
      std::string with_bus = bus.empty() ? name : name + " (" + bus + ")";
      name = taken(with_bus) || bus.empty() ? name + " (" + node.string() + ")" : with_bus;
    }
    devices.push_back({std::move(name), node});
  }
  return devices;
}

std::vector<CaptureMode> enumerate_v4l2_modes(V4l2Io& io, const std::filesystem::path& node) {
  std::vector<CaptureMode> modes;
  OpenNode device(io, node);
  // A node that cannot be opened looks like one without modes; list_modes answers both with
  // NO_MODES_TEXT.
  if (!device.ok()) return modes;
  for (std::uint32_t format_index = 0;; ++format_index) {
    v4l2_fmtdesc format{};
    format.index = format_index;
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (device.control(VIDIOC_ENUM_FMT, &format) != 0) break;
    const std::string name = format_name(format.pixelformat);
    for (std::uint32_t size_index = 0;; ++size_index) {
      v4l2_frmsizeenum size{};
      size.index = size_index;
      size.pixel_format = format.pixelformat;
      if (device.control(VIDIOC_ENUM_FRAMESIZES, &size) != 0) break;
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        add_rates(device, format.pixelformat, size.discrete.width, size.discrete.height, name,
                  modes);
        continue;
      }
      // A single entry describes the whole size range, so the break ends the sizes of this format
      // only and the next format is still read.
      add_rates(device, format.pixelformat, size.stepwise.min_width, size.stepwise.min_height, name,
                modes);
      break;
    }
  }
  return modes;
}

std::expected<std::vector<std::string>, std::string> V4l2Backend::list_devices() const {
  // The lambda shares ownership of the V4l2Io, because an abandoned call may go on using it after
  // this backend is gone.
  return run_with_time_limit<std::vector<std::string>>(
      [io = io_]() -> std::expected<std::vector<std::string>, std::string> {
        std::vector<std::string> names;
        for (V4l2Device& device : enumerate_v4l2_devices(*io))
          names.push_back(std::move(device.name));
        return names;
      },
      time_limit_, LISTING_TIMED_OUT_TEXT);
}

std::expected<std::vector<CaptureMode>, std::string> V4l2Backend::list_modes(
    std::string_view device_name) const {
  // device_name is only a view, and the thread can outlive the caller's text, so the lambda holds
  // its own string.
  return run_with_time_limit<std::vector<CaptureMode>>(
      [io = io_,
       name = std::string(device_name)]() -> std::expected<std::vector<CaptureMode>, std::string> {
        const auto device = find_device(*io, name);
        if (!device) return std::unexpected(std::string(DEVICE_NOT_FOUND_TEXT));
        auto modes = enumerate_v4l2_modes(*io, device->node);
        if (modes.empty()) return std::unexpected(std::string(NO_MODES_TEXT));
        return modes;
      },
      time_limit_, LISTING_TIMED_OUT_TEXT);
}

std::expected<std::vector<std::string>, std::string> V4l2Backend::input_args(
    std::string_view device_name, std::uint32_t width, std::uint32_t height,
    std::uint32_t fps) const {
  return run_with_time_limit<std::vector<std::string>>(
      [io = io_, name = std::string(device_name), width, height,
       fps]() -> std::expected<std::vector<std::string>, std::string> {
        const auto device = find_device(*io, name);
        if (!device) return std::unexpected(std::string(DEVICE_NOT_FOUND_TEXT));
        // Stays empty, and is passed on so, when no mode matches. If yuyv422 and mjpeg both offer
        // 640x480 at 30, the one the driver lists first wins.
        std::string format;
        for (const CaptureMode& mode : enumerate_v4l2_modes(*io, device->node)) {
          if (mode.width == width && mode.height == height && mode.fps == fps) {
            format = mode.format;
            break;
          }
        }
        return build_v4l2_input_args(device->node, format, width, height, fps);
      },
      time_limit_, LISTING_TIMED_OUT_TEXT);
}

}  // namespace lumetra::capture
