#include "support/rtsp_server.h"

#include <fmt/format.h>
#include <signal.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace lumetra::testing {
namespace {

// Starting Python and GStreamer takes seconds on a busy machine; the limit
// only ends a test whose server never comes up.
constexpr auto START_LIMIT = std::chrono::seconds(120);

const char* PYTHON = "/usr/bin/python3";

std::filesystem::path script_path() {
  return std::filesystem::path(LUMETRA_FIXTURES_DIR) / "rtsp_server.py";
}

}  // namespace

std::string percent_encode_userinfo_for_test(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

RtspTestServer::RtspTestServer(RtspServerOptions options) : options_(std::move(options)) {
  platform::ProcessSpec spec;
  spec.program = PYTHON;
  spec.arguments = {script_path().string(),      "--port", "0", "--path", options_.path, "--fps",
                    std::to_string(options_.fps)};
  if (options_.user) {
    spec.arguments.insert(spec.arguments.end(), {"--user", *options_.user});
    spec.arguments.insert(spec.arguments.end(), {"--password", options_.password.value_or("")});
  }
  if (options_.image)
    spec.arguments.insert(spec.arguments.end(), {"--image", options_.image->string()});
  if (options_.width != 0 && options_.height != 0) {
    spec.arguments.insert(spec.arguments.end(), {"--width", std::to_string(options_.width),
                                                 "--height", std::to_string(options_.height)});
  }
  spec.stdin_mode = platform::StdinMode::pipe;
  spec.stdout_target = platform::OutputTarget::pipe();
  spec.stderr_target = platform::OutputTarget::null_device();
  auto child = platform::ChildProcess::spawn(spec);
  if (!child) throw std::runtime_error("RTSP test server did not start: " + child.error());
  child_.emplace(std::move(*child));

  const std::string ready = next_line();
  unsigned port = 0;
  if (std::sscanf(ready.c_str(), "READY %u", &port) != 1 || port == 0 || port > 65535) {
    throw std::runtime_error("RTSP test server said: " + ready);
  }
  port_ = static_cast<std::uint16_t>(port);
}

RtspTestServer::~RtspTestServer() {
  if (!child_) return;
  if (frozen_) ::kill(child_->pid(), SIGCONT);
  // Releasing the handle kills the server's process group.
  child_.reset();
}

std::string RtspTestServer::url() const {
  if (!options_.user) return url_without_account();
  return url_with_account(*options_.user, options_.password.value_or(""));
}

std::string RtspTestServer::url_with_account(std::string_view user,
                                             std::string_view password) const {
  return fmt::format("rtsp://{}:{}@127.0.0.1:{}{}", percent_encode_userinfo_for_test(user),
                     percent_encode_userinfo_for_test(password), port_, options_.path);
}

std::string RtspTestServer::url_without_account() const {
  return fmt::format("rtsp://127.0.0.1:{}{}", port_, options_.path);
}

void RtspTestServer::drop_clients() {
  command("drop");
}
void RtspTestServer::stop() {
  command("stop");
}
void RtspTestServer::start() {
  command("start");
}

void RtspTestServer::freeze() {
  if (frozen_) return;
  if (::kill(child_->pid(), SIGSTOP) != 0) throw std::runtime_error("cannot freeze RTSP server");
  frozen_ = true;
}

void RtspTestServer::thaw() {
  if (!frozen_) return;
  if (::kill(child_->pid(), SIGCONT) != 0) throw std::runtime_error("cannot thaw RTSP server");
  frozen_ = false;
}

void RtspTestServer::command(std::string_view name) {
  thaw();
  if (auto written = child_->write_stdin(std::string(name) + "\n"); !written) {
    throw std::runtime_error("RTSP test server gone: " + written.error());
  }
  const std::string answer = next_line();
  if (answer != "OK " + std::string(name)) {
    throw std::runtime_error("RTSP test server answered " + answer + " to " + std::string(name));
  }
}

std::string RtspTestServer::next_line() {
  const auto give_up = std::chrono::steady_clock::now() + START_LIMIT;
  for (;;) {
    const std::string& out = child_->stdout_bytes();
    if (const auto end = out.find('\n', consumed_); end != std::string::npos) {
      std::string line = out.substr(consumed_, end - consumed_);
      consumed_ = end + 1;
      return line;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= give_up) throw std::runtime_error("RTSP test server did not answer");
    auto status = child_->wait_until(now + std::chrono::milliseconds(50));
    if (!status) throw std::runtime_error("RTSP test server: " + status.error());
    if (*status) {
      // Ended: whatever it still printed was read by the wait.
      const std::string& rest = child_->stdout_bytes();
      if (rest.find('\n', consumed_) != std::string::npos) continue;
      throw std::runtime_error("RTSP test server ended (" + (*status)->describe() + ")");
    }
  }
}

}  // namespace lumetra::testing
