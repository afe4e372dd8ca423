/*
 * Turns capture plans into complete FFmpeg command lines. A builder first gets the camera's input
 * arguments, from the address for a network camera or from the backend for a local one, and then
 * puts its own options around them; when the input fails, its error is the result and no command
 * line is made. The order of the pieces matters, because FFmpeg applies an option to the next
 * input or output named after it.
 */
#include "infrastructure/capture/camera_args.h"

#include <string_view>

#include "base/expected.h"
#include "infrastructure/capture/input_args.h"
#include "infrastructure/ffmpeg/text.h"

namespace lumetra::capture {
namespace {

using Args = std::vector<std::string>;

bool is_network(const ffmpeg::CameraInput& camera) {
  return camera.kind == ffmpeg::CameraKind::rtsp;
}

// A transport other than udp, whatever its value, is sent as "tcp".
std::string_view transport_text(ffmpeg::RtspTransport transport) {
  return transport == ffmpeg::RtspTransport::udp ? "udp" : "tcp";
}

void append(Args& args, const Args& more) {
  args.insert(args.end(), more.begin(), more.end());
}

// The camera's input between the options before it and those after it.
std::expected<Args, std::string> around_input(const ffmpeg::CameraInput& camera,
                                              const CaptureBackend& backend, Args before,
                                              const Args& after) {
  // `before` is this function's own copy, so it can be extended in place and returned.
  LUMETRA_TRY(Args input, build_camera_input_args(camera, backend));
  append(before, input);
  append(before, after);
  return before;
}

}  // namespace

std::expected<Args, std::string> build_camera_input_args(const ffmpeg::CameraInput& camera,
                                                         const CaptureBackend& backend) {
  if (is_network(camera)) {
    // A settings file written before addresses were checked on saving may
    // still hold one that is not a camera stream.
    if (!is_openable_rtsp_address(camera.url)) {
      return base::fail(std::string("rtsp address refused"));
    }
    return build_rtsp_input_args(camera.url, transport_text(camera.transport));
  }
  return backend.input_args(camera.device, camera.width, camera.height, camera.fps);
}

std::expected<Args, std::string> build_record_args(const ffmpeg::RecordPlan& plan,
                                                   const CaptureBackend& backend) {
  LUMETRA_TRY(Args input, build_camera_input_args(plan.camera, backend));
  const bool network = is_network(plan.camera);
  // "-y": a restart after a drop finds the preview already there, and an
  // overwrite question would read the stop's "q" as its answer.
  Args args{"-y", "-hide_banner"};
  // A time-out is an input option, so it must come before the "-i" that ends `input`.
  if (network) append(args, {"-timeout", "5000000"});
  append(args, input);
  append(args, {"-an", "-map", "0:v:0"});
  append(args,
         network ? build_copy_encoder_args() : build_device_encoder_args(plan.available_encoders));
  // A copied stream is not decoded, so its pixel format can be set only where an encoder runs.
  if (!network) append(args, {"-pix_fmt", "yuv420p"});
  append(args, {"-f", "matroska", plan.camera_file.string()});
  // The camera file's name closed the first output, so these options start a second one and the
  // stream is mapped again. The -2 keeps the aspect ratio with an even height: 1920x1080 becomes
  // 640x360.
  append(args, {"-map", "0:v:0", "-vf", "fps=8,scale=640:-2"});
  // "-update 1" rewrites one picture file instead of numbering a series, and the atomic writing
  // keeps a reader from meeting a half-written JPEG.
  append(args, {"-q:v", "4", "-update", "1", "-atomic_writing", "1"});
  append(args, {"-f", "image2", plan.preview_file.string()});
  return args;
}

std::expected<Args, std::string> build_snapshot_args(const ffmpeg::SnapshotPlan& plan,
                                                     const CaptureBackend& backend) {
  LUMETRA_TRY(Args input, build_camera_input_args(plan.camera, backend));
  // This picks the overload from input_args.h that takes a finished input vector, so it is not a
  // recursion.
  return build_snapshot_args(input, is_network(plan.camera), plan.picture);
}

std::expected<Args, std::string> build_frame_grab_args(const ffmpeg::FrameGrabPlan& plan,
                                                       const CaptureBackend& backend) {
  // The frames are counted behind the fps filter, so 8 frames take about two seconds of video.
  return around_input(plan.camera, backend, {"-hide_banner", "-loglevel", "error"},
                      {"-an", "-vf", "fps=4", "-frames:v", std::to_string(plan.frames), "-pix_fmt",
                       "gray", "-f", "rawvideo", "-"});
}

std::expected<Args, std::string> build_test_clip_args(const ffmpeg::TestClipPlan& plan,
                                                      const CaptureBackend& backend) {
  // Placed before the input, "-t" limits how much is read from the camera: three seconds.
  return around_input(plan.camera, backend, {"-hide_banner", "-t", "3"},
                      {"-an", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "35", "-pix_fmt",
                       "yuv420p", "-f", "matroska", ffmpeg::path_argument(plan.clip)});
}

}  // namespace lumetra::capture
