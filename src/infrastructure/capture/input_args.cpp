/*
 * Assembles the FFmpeg arguments for network and V4L2 inputs, for the encoders and for a single
 * snapshot, and holds the check for network addresses. The functions share no changing state, and
 * an input vector ends with "-i" and its source so that callers can append output options
 * directly. Input options therefore have to be placed ahead of it.
 */
#include "infrastructure/capture/input_args.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"

namespace lumetra::capture {
namespace {

// The views do not own their text; they refer to string literals, which last for the whole run.
struct EncoderPreset {
  std::string_view name;
  std::vector<std::string_view> arguments;
};

// Hardware encoders in order of preference, each with what follows its name.
const std::array<EncoderPreset, 3>& encoder_presets() {
  static const std::array<EncoderPreset, 3> presets{{
      {"h264_nvenc", {"-preset", "p1", "-tune", "ll"}},
      {"h264_qsv", {"-preset", "veryfast"}},
      {"h264_amf", {"-quality", "speed"}},
  }};
  return presets;
}

std::string size_argument(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

bool is_openable_rtsp_address(std::string_view url) {
  if (url.size() > MAX_RTSP_ADDRESS_BYTES) return false;
  for (char c : url) {
    // Plain char may be signed, and a byte from 0x80 up would then compare as negative and be
    // refused as a control character. The cast lets UTF-8 bytes through.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  auto scheme_is = [url](std::string_view scheme) {
    if (url.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
      const char c = url[i];
      const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      if (lower != scheme[i]) return false;
    }
    return true;
  };
  return scheme_is("rtsp://") || scheme_is("rtsps://");
}

// The whitelist governs the input that follows it, so it must stay before "-i". Wall-clock stamps
// time the packets by their arrival instead of by the camera's own clock.
std::vector<std::string> build_rtsp_input_args(std::string_view url, std::string_view transport) {
  return {"-protocol_whitelist",
          std::string(RTSP_PROTOCOL_WHITELIST),
          "-rtsp_transport",
          std::string(transport),
          "-use_wallclock_as_timestamps",
          "1",
          "-rtbufsize",
          "256M",
          "-i",
          std::string(url)};
}

std::vector<std::string> build_v4l2_input_args(const std::filesystem::path& node,
                                               std::string_view format, std::uint32_t width,
                                               std::uint32_t height, std::uint32_t fps) {
  std::vector<std::string> args{"-f", "v4l2", "-rtbufsize", "256M"};
  if (!format.empty() && format != "unknown") {
    // For V4L2 this names the format asked of the device, so it too belongs before "-i".
    args.insert(args.end(), {"-input_format", std::string(format)});
  }
  args.insert(args.end(), {"-video_size", size_argument(width, height), "-framerate",
                           std::to_string(fps), "-i", path_argument(node)});
  return args;
}

std::vector<std::string> build_copy_encoder_args() {
  return {"-c:v", "copy"};
}

std::vector<std::string> build_device_encoder_args(const std::vector<std::string>& available) {
  for (const EncoderPreset& preset : encoder_presets()) {
    // The outer loop runs over the presets, so their order decides: with h264_amf and h264_qsv
    // both available, in either order, h264_qsv is taken.
    if (std::ranges::find(available, preset.name) == available.end()) continue;
    std::vector<std::string> args{"-c:v", std::string(preset.name)};
    for (std::string_view argument : preset.arguments) args.emplace_back(argument);
    return args;
  }
  return {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "27"};
}

std::vector<std::string> build_snapshot_args(const std::vector<std::string>& input_args,
                                             bool network_source,
                                             const std::filesystem::path& output) {
  std::vector<std::string> args{"-hide_banner", "-loglevel", "error"};
  // Network inputs only: the time-out belongs to the stream's protocol, and a local device input
  // has no use for it.
  if (network_source) args.insert(args.end(), {"-timeout", "8000000"});
  args.insert(args.end(), input_args.begin(), input_args.end());
  // "-y" replaces an existing picture without a question that would wait for an answer.
  args.insert(args.end(), {"-frames:v", "1", "-q:v", "3", "-y", path_argument(output)});
  return args;
}

std::string path_argument(const std::filesystem::path& path) {
  return base::decode_utf8_lossy(path.native());
}

}  // namespace lumetra::capture
