#include "base/url_mask.h"

#include <gtest/gtest.h>

#include <utility>

namespace lumetra::base {
namespace {

TEST(MaskUrlPassword, HidesThePasswordKeepsTheRest) {
  const std::pair<const char*, const char*> cases[] = {
      {"rtsp://admin:secret@10.0.0.9:554/live", "rtsp://admin:***@10.0.0.9:554/live"},
      {"rtsp://admin:p%40ss@cam.local/Streaming/Channels/101",
       "rtsp://admin:***@cam.local/Streaming/Channels/101"},
      // An "@" in the password itself: the user information ends at the last one.
      {"rtsp://admin:p@ss@10.0.0.9/live", "rtsp://admin:***@10.0.0.9/live"},
      {"rtsp://admin:@10.0.0.9/live", "rtsp://admin:***@10.0.0.9/live"},
      {"rtsp://admin:secret@10.0.0.9", "rtsp://admin:***@10.0.0.9"},
      // No password, or no user information: nothing to hide.
      {"rtsp://admin@10.0.0.9/live", "rtsp://admin@10.0.0.9/live"},
      {"rtsp://10.0.0.9:554/live", "rtsp://10.0.0.9:554/live"},
      // An "@" in the path is not user information.
      {"rtsp://10.0.0.9:554/live?user=a:b@c", "rtsp://10.0.0.9:554/live?user=a:b@c"},
      {"not an address", "not an address"},
      {"", ""},
  };
  for (const auto& [url, masked] : cases) EXPECT_EQ(mask_url_password(url), masked) << url;
}

TEST(MaskUrlPasswordsInText, EveryAddressInACauseIsMasked) {
  const std::pair<const char*, const char*> cases[] = {
      {"cannot open rtsp://admin:secret@10.0.0.9:554/live: Connection refused",
       "cannot open rtsp://admin:***@10.0.0.9:554/live: Connection refused"},
      {"camera 1 rtsp://a:one@h1/s, camera 2 rtsps://b:two@h2/s",
       "camera 1 rtsp://a:***@h1/s, camera 2 rtsps://b:***@h2/s"},
      // No path after the address: the rest of the text counts as its authority, so up
      // to its last "@" is hidden rather than risk showing a password.
      {"open rtsp://admin:secret@cam failed", "open rtsp://admin:***@cam failed"},
      {"open rtsp://admin:se cret@cam", "open rtsp://admin:***@cam"},
      {"no address here: a@b", "no address here: a@b"},
      {"rtsp://cam.local/live?user=a:b@c", "rtsp://cam.local/live?user=a:b@c"},
      {"", ""},
  };
  for (const auto& [text, masked] : cases) {
    EXPECT_EQ(mask_url_passwords_in_text(text), masked) << text;
  }
}

}  // namespace
}  // namespace lumetra::base
