#pragma once
// The FFmpeg command lines that read a camera, made from the plans the
// features fill in (ffmpeg/camera_plans.h). A local camera is looked up by
// its device name each time (on this machine a V4L2 node, in tests a
// synthetic camera), so that failure is the only one here besides a network
// address that is not a camera stream's.

#include <expected>
#include <string>
#include <vector>

#include "infrastructure/capture/capture_backend.h"
#include "infrastructure/ffmpeg/camera_plans.h"

namespace lumetra::capture {

// USB: the backend's input for the device at the mode, or its error (device
// gone, busy). RTSP: build_rtsp_input_args for the address and transport, or
// "rtsp address refused" when the address fails is_openable_rtsp_address;
// the mode is not used.
std::expected<std::vector<std::string>, std::string> build_camera_input_args(
    const ffmpeg::CameraInput& camera, const CaptureBackend& backend);

// Overwrite without asking, the camera's input (a network camera with a 5 s
// socket time-out, so a stalled stream ends FFmpeg and answers "q"), the first
// video stream into the camera file as Matroska (a stream copied as it comes,
// a local camera encoded by build_device_encoder_args into yuv420p), and 8
// preview pictures a second, 640 wide, into one JPEG that is replaced whole
// each time. Fails as the input does.
std::expected<std::vector<std::string>, std::string> build_record_args(
    const ffmpeg::RecordPlan& plan, const CaptureBackend& backend);

// build_snapshot_args over the camera's input (a network camera's protocols
// named once, by that input).
std::expected<std::vector<std::string>, std::string> build_snapshot_args(
    const ffmpeg::SnapshotPlan& plan, const CaptureBackend& backend);

// "-hide_banner" "-loglevel" "error", the camera's input, then "-an" "-vf"
// "fps=4" "-frames:v" <frames> "-pix_fmt" "gray" "-f" "rawvideo" "-": raw
// 8-bit grey frames on standard output, four a second.
std::expected<std::vector<std::string>, std::string> build_frame_grab_args(
    const ffmpeg::FrameGrabPlan& plan, const CaptureBackend& backend);

// "-hide_banner" "-t" "3", the camera's input, then an H.264 clip at CRF 35 in
// Matroska.
std::expected<std::vector<std::string>, std::string> build_test_clip_args(
    const ffmpeg::TestClipPlan& plan, const CaptureBackend& backend);

}  // namespace lumetra::capture
