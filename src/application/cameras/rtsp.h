#pragma once
// RTSP addresses of network cameras from the fields of the settings screen:
// brand, host, port, account and main or sub stream.

#include <string>
#include <string_view>

#include "records/requests.h"

namespace lumetra::application {

// "rtsp://" user ":" password "@" host ":" port path: the account always
// written (percent-encoded, even when empty), the host trimmed and otherwise
// as typed, the path of the brand's main or sub stream ("/" for a brand that
// is not known; the brand compared trimmed and ASCII lower-cased).
std::string format_rtsp_url(std::string_view brand, const records::RtspUrlRequest& request);

// Every UTF-8 byte other than ASCII letters, digits, "-", ".", "_" and "~" as
// "%" and two upper-case hexadecimal digits.
std::string percent_encode_userinfo(std::string_view text);

}  // namespace lumetra::application
