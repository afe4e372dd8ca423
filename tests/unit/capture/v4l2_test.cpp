#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

#include "infrastructure/capture/v4l2_backend.h"
#include "support/wait.h"

namespace lumetra::capture {
namespace {

// A played device: what each ioctl answers.
struct FakeSize {
  std::uint32_t width = 0, height = 0;
  bool stepwise = false;  // a range from width x height upwards
  std::vector<std::pair<std::uint32_t, std::uint32_t>> intervals{};  // discrete num/den
  std::optional<std::pair<std::uint32_t, std::uint32_t>> longest{};  // stepwise max interval
};
struct FakeFormat {
  std::uint32_t pixel_format = 0;
  std::vector<FakeSize> sizes{};
};
struct FakeNode {
  std::string card;
  std::string bus;
  std::uint32_t device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  std::vector<FakeFormat> formats{};
  bool opens = true;
};

class FakeIo final : public V4l2Io {
 public:
  std::map<std::string, FakeNode> nodes;
  std::vector<std::string> extra_entries;  // in /dev but not video nodes
  int open_count = 0;
  // A driver hung in the kernel: every open waits until `release`, and then
  // fails without touching the played devices. (It gives up by itself only
  // when a listing that waits for it would otherwise hang the test.)
  bool hangs = false;

  void release() {
    {
      std::lock_guard lock(hang_mutex_);
      released_ = true;
    }
    hang_over_.notify_all();
  }

  std::vector<std::filesystem::path> video_nodes() override {
    std::vector<std::filesystem::path> all;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) all.emplace_back(it->first);
    for (const auto& extra : extra_entries) all.emplace_back(extra);
    return all;
  }
  int open_node(const std::filesystem::path& node) override {
    if (hangs) {
      std::unique_lock lock(hang_mutex_);
      hang_over_.wait_for(lock, testing::LOADED_MACHINE_LIMIT, [this] { return released_; });
      return -1;
    }
    auto it = nodes.find(node.string());
    if (it == nodes.end() || !it->second.opens) return -1;
    ++open_count;
    fds_[next_fd_] = &it->second;
    return next_fd_++;
  }
  void close_node(int fd) override {
    fds_.erase(fd);
    --open_count;
  }
  int control(int fd, unsigned long request, void* argument) override {
    const FakeNode& node = *fds_.at(fd);
    switch (request) {
      case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(argument);
        std::memcpy(cap->card, node.card.data(), std::min(node.card.size(), sizeof cap->card));
        std::memcpy(cap->bus_info, node.bus.data(),
                    std::min(node.bus.size(), sizeof cap->bus_info));
        cap->capabilities = node.device_caps | V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_DEVICE_CAPS |
                            V4L2_CAP_META_CAPTURE;
        cap->device_caps = node.device_caps;
        return 0;
      }
      case VIDIOC_ENUM_FMT: {
        auto* fmt = static_cast<v4l2_fmtdesc*>(argument);
        if (fmt->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || fmt->index >= node.formats.size())
          return -1;
        fmt->pixelformat = node.formats[fmt->index].pixel_format;
        return 0;
      }
      case VIDIOC_ENUM_FRAMESIZES: {
        auto* size = static_cast<v4l2_frmsizeenum*>(argument);
        const FakeFormat* format = find_format(node, size->pixel_format);
        if (format == nullptr || size->index >= format->sizes.size()) return -1;
        const FakeSize& s = format->sizes[size->index];
        if (s.stepwise) {
          size->type = V4L2_FRMSIZE_TYPE_STEPWISE;
          size->stepwise = {s.width, 4096, 16, s.height, 2160, 16};
        } else {
          size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
          size->discrete = {s.width, s.height};
        }
        return 0;
      }
      case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto* interval = static_cast<v4l2_frmivalenum*>(argument);
        const FakeFormat* format = find_format(node, interval->pixel_format);
        if (format == nullptr) return -1;
        for (const FakeSize& s : format->sizes) {
          if (s.width != interval->width || s.height != interval->height) continue;
          if (s.longest) {
            if (interval->index != 0) return -1;
            interval->type = V4L2_FRMIVAL_TYPE_CONTINUOUS;
            interval->stepwise.min = {1, 60};
            interval->stepwise.max = {s.longest->first, s.longest->second};
            interval->stepwise.step = {1, 1};
            return 0;
          }
          if (interval->index >= s.intervals.size()) return -1;
          interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
          interval->discrete = {s.intervals[interval->index].first,
                                s.intervals[interval->index].second};
          return 0;
        }
        return -1;
      }
      default:
        return -1;
    }
  }

 private:
  static const FakeFormat* find_format(const FakeNode& node, std::uint32_t pixel_format) {
    for (const auto& f : node.formats) {
      if (f.pixel_format == pixel_format) return &f;
    }
    return nullptr;
  }
  std::map<int, FakeNode*> fds_;
  int next_fd_ = 3;
  std::mutex hang_mutex_;
  std::condition_variable hang_over_;
  bool released_ = false;
};

FakeNode webcam(std::string bus) {
  return FakeNode{
      "HD Webcam",
      std::move(bus),
      V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING,
      {{V4L2_PIX_FMT_YUYV, {{640, 480, false, {{1, 30}, {1, 15}}}, {1280, 720, false, {{1, 10}}}}},
       {V4L2_PIX_FMT_MJPEG, {{1280, 720, false, {{1, 30}, {1, 30}}}}}}};
}

TEST(V4l2Enumeration, CaptureNodesInNumericOrderWithIdenticalCardsApart) {
  FakeIo io;
  io.nodes["/dev/video10"] = webcam("usb-0000:00:14.0-2");
  io.nodes["/dev/video2"] = webcam("usb-0000:00:14.0-1");
  // The metadata node of the first camera, and an output-only device.
  io.nodes["/dev/video3"] = {"HD Webcam", "usb-0000:00:14.0-1", V4L2_CAP_META_CAPTURE, {}};
  io.nodes["/dev/video4"] = {"Encoder", "platform:enc", V4L2_CAP_VIDEO_OUTPUT, {}};
  // Same card and bus twice: told apart by the node.
  io.nodes["/dev/video12"] = webcam("usb-0000:00:14.0-2");
  io.nodes["/dev/video20"] = {"Gone", "", V4L2_CAP_VIDEO_CAPTURE, {}, false};
  io.extra_entries = {"/dev/video", "/dev/videoX", "/dev/video-codec"};

  const std::vector<V4l2Device> expected{
      {"HD Webcam", "/dev/video2"},
      {"HD Webcam (usb-0000:00:14.0-2)", "/dev/video10"},
      {"HD Webcam (/dev/video12)", "/dev/video12"},
  };
  EXPECT_EQ(enumerate_v4l2_devices(io), expected);
  EXPECT_EQ(io.open_count, 0);  // every node closed again
}

TEST(V4l2Enumeration, ModesOfDiscreteAndRangedSizes) {
  FakeIo io;
  io.nodes["/dev/video0"] = webcam("usb-1");
  io.nodes["/dev/video0"].formats.push_back(
      // A range of sizes with a continuous range of rates: its minimum size at
      // its lowest rate (the longest interval, 1001/7500 s: 7.49 fps).
      {V4L2_PIX_FMT_NV12, {{320, 240, true, {}, std::pair{1001u, 7500u}}}});
  io.nodes["/dev/video0"].formats.push_back(
      // Sizes without frame intervals, and an interval too long to give a rate.
      {V4L2_PIX_FMT_H264, {{1920, 1080, false, {}}, {800, 600, false, {{3, 1}}}}});
  io.nodes["/dev/video0"].formats.push_back(
      {v4l2_fourcc('B', 'G', 'R', '3'), {{160, 120, false, {{1, 5}}}}});

  const std::vector<CaptureMode> expected{
      {640, 480, 30, "yuyv422"}, {640, 480, 15, "yuyv422"}, {1280, 720, 10, "yuyv422"},
      {1280, 720, 30, "mjpeg"},  {320, 240, 7, "nv12"},     {160, 120, 5, "unknown"},
  };
  EXPECT_EQ(enumerate_v4l2_modes(io, "/dev/video0"), expected);
  EXPECT_EQ(io.open_count, 0);
}

TEST(V4l2Enumeration, IntervalToRate) {
  EXPECT_EQ(interval_to_fps(1, 30), 30u);
  EXPECT_EQ(interval_to_fps(1001, 30000), 30u);
  EXPECT_EQ(interval_to_fps(2, 15), 8u);  // 7.5 rounds away from zero
  EXPECT_EQ(interval_to_fps(0, 30), 0u);
  EXPECT_EQ(interval_to_fps(1, 0), 0u);
}

TEST(V4l2Backend, ListsFindsByNameAndOpensWithTheModesFormat) {
  auto io = std::make_shared<FakeIo>();
  io->nodes["/dev/video0"] = webcam("usb-1");
  io->nodes["/dev/video1"] = webcam("usb-2");
  const V4l2Backend backend(io);

  EXPECT_EQ(backend.list_devices(), (std::vector<std::string>{"HD Webcam", "HD Webcam (usb-2)"}));
  EXPECT_EQ(backend.list_modes("HD Webcam (usb-2)")->size(), 4u);
  EXPECT_EQ(backend.list_modes("Other").error(), DEVICE_NOT_FOUND_TEXT);

  const auto args = backend.input_args("HD Webcam (usb-2)", 1280, 720, 30);
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, (std::vector<std::string>{"-f", "v4l2", "-rtbufsize", "256M", "-input_format",
                                             "mjpeg", "-video_size", "1280x720", "-framerate", "30",
                                             "-i", "/dev/video1"}));
  EXPECT_EQ(backend.input_args("Other", 1280, 720, 30).error(), DEVICE_NOT_FOUND_TEXT);
  EXPECT_TRUE(check_camera_mode(backend, "HD Webcam", 1280, 720, 10));
  EXPECT_EQ(check_camera_mode(backend, "HD Webcam", 1280, 720, 15).error(),
            MODE_NOT_SUPPORTED_TEXT);
}

TEST(V4l2Backend, NoDeviceIsAnEmptyListAndNoModesAnError) {
  auto io = std::make_shared<FakeIo>();
  const V4l2Backend backend(io);
  EXPECT_EQ(backend.list_devices(), std::vector<std::string>{});
  io->nodes["/dev/video0"] = {"Bare", "usb-1", V4L2_CAP_VIDEO_CAPTURE, {}};
  EXPECT_EQ(backend.list_modes("Bare").error(), NO_MODES_TEXT);
}

TEST(V4l2Backend, AHungDriverFailsTheListingAfterTheLimit) {
  auto io = std::make_shared<FakeIo>();
  io->nodes["/dev/video0"] = webcam("usb-1");
  io->hangs = true;
  const V4l2Backend backend(io, std::chrono::milliseconds(50));
  EXPECT_EQ(backend.list_devices().error(), LISTING_TIMED_OUT_TEXT);
  EXPECT_EQ(backend.list_modes("HD Webcam").error(), LISTING_TIMED_OUT_TEXT);
  io->release();  // the abandoned listings end by themselves now
}

}  // namespace
}  // namespace lumetra::capture
