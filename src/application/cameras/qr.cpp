/*
 * Grabs a short burst of raw grey frames from a workstation's first camera over FFmpeg's standard
 * output and searches them in memory for a QR code. The scan checks the settings, the active
 * sessions and FFmpeg before it opens the camera, then passes the captured bytes to the decoder
 * and the decoded text to the normaliser. Raw video carries no header, so the grab and the decoder
 * must agree on width and height. A camera that cannot be read is an error, while frames without a
 * code are a success with no code filled in.
 */
#include "application/cameras/qr.h"

// Texts of decoded codes as UTF-8.
#define ZX_USE_UTF8 1
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <chrono>
#include <limits>
#include <variant>

#include "application/cameras/cameras.h"
#include "application/recording/camera_input.h"
#include "base/text.h"
#include "infrastructure/ffmpeg/process_runner.h"
#include "state/settings_validation.h"

namespace lumetra::application {
namespace {

// Eight frames at four a second take about 2 seconds; the rest is room for the camera to open.
constexpr std::chrono::seconds QR_GRAB_LIMIT{15};

// The view borrows from `source`, which has to outlive it.
std::string_view source_text(const state::CameraSource& source) {
  if (const auto* rtsp = std::get_if<state::CameraSource::Rtsp>(&source.value)) return rtsp->url;
  return std::get<state::CameraSource::Usb>(source.value).device_name;
}

// The detector's view of one frame: pixel (x, y) is byte y * width + x.
ZXing::ImageView prepare_qr_image(const char* frame, std::uint32_t width, std::uint32_t height) {
  return ZXing::ImageView(reinterpret_cast<const std::uint8_t*>(frame), static_cast<int>(width),
                          static_cast<int>(height), ZXing::ImageFormat::Lum);
}

}  // namespace

std::expected<std::vector<std::string>, std::string> build_qr_capture_args(
    const state::CameraSource& source, std::uint32_t width, std::uint32_t height, std::uint32_t fps,
    std::uint32_t frames, const capture::CaptureBackend& backend) {
  auto input = build_input_args(source, width, height, fps, backend);
  if (!input) return std::unexpected(input.error());
  std::vector<std::string> args{"-hide_banner", "-loglevel", "error"};
  args.insert(args.end(), input->begin(), input->end());
  // Grey output is one byte per pixel, the layout decode_qr_frames slices: a 1280x720 frame is
  // 921600 bytes, and eight of them are 7372800.
  args.insert(args.end(), {"-an", "-vf", "fps=4", "-frames:v", std::to_string(frames), "-pix_fmt",
                           "gray", "-f", "rawvideo", "-"});
  return args;
}

std::optional<std::string> decode_qr_frames(std::string_view data, std::uint32_t width,
                                            std::uint32_t height) {
  // Widened before multiplying, because 65536 x 65536 would wrap to 0 in 32 bits.
  const std::uint64_t frame_size = std::uint64_t{width} * height;
  // The detector takes int sizes.
  if (frame_size == 0 || width > std::numeric_limits<int>::max() ||
      height > std::numeric_limits<int>::max() ||
      frame_size > std::numeric_limits<std::size_t>::max()) {
    return std::nullopt;
  }
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  // Whole frames only: at 640x480 a frame is 307200 bytes, so 700000 bytes hold two. Empty data
  // gives zero frames and no result.
  const std::size_t frames = data.size() / frame_size;
  for (std::size_t i = 0; i < frames; ++i) {
    const auto image = prepare_qr_image(data.data() + i * frame_size, width, height);
    for (const ZXing::Result& result : ZXing::ReadBarcodes(image, hints)) {
      // The first valid result ends the search, so later frames are not examined.
      if (result.isValid()) return result.text();
    }
  }
  return std::nullopt;
}

std::string normalize_scanned_code(std::string_view text) {
  std::string_view code = base::trim_white_space(text);
  // "track?id=ab12" leaves "ab12", while a text ending in a separator leaves nothing.
  if (const auto last = code.find_last_of("/=?&"); last != std::string_view::npos) {
    code.remove_prefix(last + 1);
  }
  std::string out(base::trim_white_space(code));
  for (char& c : out) {
    // Changing only a to z leaves the bytes of multi-byte UTF-8 characters untouched.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::expected<records::ScannedTrackingCode, std::string> scan_tracking_code(
    const state::AppState& state, std::string_view workstation_code) {
  const auto workstation = state::find_workstation(state.settings, workstation_code);
  if (!workstation) return std::unexpected(std::string(WORKSTATION_UNKNOWN_TEXT));
  const state::CameraSettings& camera = workstation->camera1;
  // An enabled camera with a blank source is treated as switched off.
  if (!camera.enabled || base::trim_white_space(source_text(camera.source)).empty()) {
    return std::unexpected(std::string(CAMERA1_OFF_TEXT));
  }
  auto active = count_active_sessions(state);
  if (!active) return std::unexpected(active.error());
  if (*active > 0) return std::unexpected(std::string(SCAN_WHILE_RECORDING_TEXT));
  auto ffmpeg = require_ffmpeg(state);
  if (!ffmpeg) return std::unexpected(ffmpeg.error());

  auto args = build_qr_capture_args(camera.source, camera.width, camera.height, camera.fps,
                                    QR_FRAME_COUNT, *state.recording.capture);
  if (!args) return std::unexpected(std::string(SCAN_CAMERA_FAILED_TEXT));
  auto frames = ffmpeg::run_captured_process({QR_GRAB_LIMIT, *ffmpeg, std::move(*args)});
  if (!frames) return std::unexpected(std::string(SCAN_CAMERA_FAILED_TEXT));

  records::ScannedTrackingCode scanned;
  // These must be the dimensions passed to the grab above, or the frames would be cut at the wrong
  // bytes.
  if (auto text = decode_qr_frames(*frames, camera.width, camera.height)) {
    std::string code = normalize_scanned_code(*text);
    // A code that normalises to nothing is answered like a frame without a code.
    if (!code.empty()) scanned.tracking_code = std::move(code);
  }
  return scanned;
}

}  // namespace lumetra::application
