#pragma once
// A network camera on loopback for tests: starts tests/fixtures/rtsp_server.py
// (GStreamer's RTSP server under /usr/bin/python3) and drives it.
//
//   lumetra::testing::RtspTestServer camera({.user = "admin", .password = "p@ss"});
//   run_ffmpeg_on(camera.url());     // rtsp://admin:p%40ss@127.0.0.1:<port>/stream
//   camera.drop_clients();           // every open connection is closed
//   camera.stop(); camera.start();   // refused meanwhile, then back on the same port
//   camera.freeze(); camera.thaw();  // connections stay open, no data flows meanwhile
//
// The stream is H.264 from a moving test pattern with the running time drawn
// on it, or the still picture of `image` (for QR codes). The server listens on
// 127.0.0.1 on a free port and ends with this object (or with the test
// process, should it crash).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace lumetra::testing {

struct RtspServerOptions {
  // Basic authentication is required when a user is set.
  std::optional<std::string> user = std::nullopt;
  std::optional<std::string> password = std::nullopt;
  // A PNG or JPEG shown instead of the test pattern.
  std::optional<std::filesystem::path> image = std::nullopt;
  // 0: 640x480 for the pattern, the picture's own size for an image.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 15;
  std::string path = "/stream";
};

class RtspTestServer {
 public:
  // Starts the server and waits until it listens; throws std::runtime_error
  // (failing the test) when it does not within two minutes.
  explicit RtspTestServer(RtspServerOptions options = {});
  ~RtspTestServer();
  RtspTestServer(const RtspTestServer&) = delete;
  RtspTestServer& operator=(const RtspTestServer&) = delete;

  std::uint16_t port() const { return port_; }
  // The stream's address with the configured account (percent-encoded), if any.
  std::string url() const;
  // The address with another account, for refusals.
  std::string url_with_account(std::string_view user, std::string_view password) const;
  std::string url_without_account() const;

  // Closes every client's connection; the server goes on listening.
  void drop_clients();
  // Closes every client and stops listening: new connections are refused.
  void stop();
  // Listens again on the same port after stop().
  void start();
  // Stalls the whole server (SIGSTOP): open connections stay, nothing is sent.
  void freeze();
  void thaw();

 private:
  void command(std::string_view name);
  // Waits for one more line on the server's output; throws after two minutes.
  std::string next_line();

  RtspServerOptions options_;
  std::optional<platform::ChildProcess> child_;
  std::size_t consumed_ = 0;  // bytes of the server's output already read as lines
  std::uint16_t port_ = 0;
  bool frozen_ = false;
};

// Percent-encodes the user information of an RTSP address (unreserved bytes kept).
std::string percent_encode_userinfo_for_test(std::string_view text);

}  // namespace lumetra::testing
