/*
 * Joins the typed account, host and port with a stream path looked up by brand into one RTSP URL.
 * Only the account is percent-encoded, since an "@", ":" or "/" in it could be taken for one of
 * the URL's own separators. No field is rejected here.
 */
#include "application/cameras/rtsp.h"

#include <array>

#include "base/text.h"

namespace lumetra::application {
namespace {

struct StreamPaths {
  // Must be written in lower case, because the typed brand is lower-cased before an exact
  // comparison.
  std::string_view brand;
  std::string_view main;
  std::string_view sub;
};

// The stream paths that each maker fixes for its cameras.
constexpr std::array<StreamPaths, 6> RTSP_STREAM_PATHS{{
    {"hikvision", "/Streaming/Channels/101", "/Streaming/Channels/102"},
    {"dahua", "/cam/realmonitor?channel=1&subtype=0", "/cam/realmonitor?channel=1&subtype=1"},
    {"imou", "/cam/realmonitor?channel=1&subtype=0", "/cam/realmonitor?channel=1&subtype=1"},
    {"tplink", "/stream1", "/stream2"},
    {"reolink", "/h264Preview_01_main", "/h264Preview_01_sub"},
    {"uniview", "/media/video1", "/media/video2"},
}};

std::string_view stream_path(std::string_view brand, bool sub_stream) {
  const std::string key = base::trim_and_ascii_lower(brand);
  for (const StreamPaths& row : RTSP_STREAM_PATHS) {
    if (row.brand == key) return sub_stream ? row.sub : row.main;
  }
  return "/";
}

}  // namespace

std::string percent_encode_userinfo(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Unsigned, so that a byte above 127 does not turn negative and the shift below gives an index
    // from 0 to 15.
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                      (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                      byte == '~';
    if (keep) {
      out += c;
    } else {
      out += '%';
      // High half first: "@" is 0x40 and becomes "%40".
      out += HEX[byte >> 4];
      out += HEX[byte & 15];
    }
  }
  return out;
}

std::string format_rtsp_url(std::string_view brand, const records::RtspUrlRequest& request) {
  return "rtsp://" + percent_encode_userinfo(request.username) + ":" +
         percent_encode_userinfo(request.password) + "@" +
         std::string(base::trim_white_space(request.host)) + ":" + std::to_string(request.port) +
         std::string(stream_path(brand, request.sub_stream));
}

}  // namespace lumetra::application
