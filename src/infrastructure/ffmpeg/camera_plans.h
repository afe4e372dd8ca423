#pragma once
// What a command line that reads a camera is asked to do, as plain values that
// the features fill in from the settings and the session: which camera (a
// local device by its name, or a network stream), at which mode, into which
// files. capture/camera_args.h turns them into FFmpeg arguments, looking the
// device up as it does.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumetra::ffmpeg {

enum class CameraKind { usb, rtsp };
enum class RtspTransport { tcp, udp };

struct CameraInput {
  CameraKind kind = CameraKind::usb;
  std::string device{};  // usb: the device name as stored, not trimmed
  std::string url{};     // rtsp: the stream address as stored
  RtspTransport transport = RtspTransport::tcp;
  // The capture mode of a local camera; a stream is read as it is sent.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 0;
  friend bool operator==(const CameraInput&, const CameraInput&) = default;
};

// The recording of one camera: its video into the camera file, and a live
// preview picture beside it.
struct RecordPlan {
  CameraInput camera{};
  std::filesystem::path camera_file{};
  std::filesystem::path preview_file{};
  // The encoders this FFmpeg has; a local camera gets the best H.264 one of them.
  std::vector<std::string> available_encoders{};
  friend bool operator==(const RecordPlan&, const RecordPlan&) = default;
};

// One still picture of a camera, to try a source out.
struct SnapshotPlan {
  CameraInput camera{};
  std::filesystem::path picture{};
};

// 8-bit grey frames of a camera on standard output, for the QR reader.
struct FrameGrabPlan {
  CameraInput camera{};
  std::uint32_t frames = 0;
};

// A short test clip of a local camera at one mode.
struct TestClipPlan {
  CameraInput camera{};
  std::filesystem::path clip{};
};

}  // namespace lumetra::ffmpeg
