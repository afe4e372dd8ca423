#pragma once
// A started application with real FFmpeg, a loopback RTSP camera or two, the
// test cameras, a signed-in packer and a recording event listener: what the
// start and stop flow tests share.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/event_sink.h"
#include "infrastructure/capture/test_cameras.h"
#include "records/requests.h"
#include "support/rtsp_server.h"
#include "support/state_fixture.h"

namespace lumetra::testing {

struct SeenEvent {
  std::string name;
  std::string session_id;
  std::string status;
  std::string message;
};

class EventLog final : public base::EventSink {
 public:
  std::expected<void, std::string> emit(std::string_view event,
                                        std::string_view payload_json) override;
  std::vector<SeenEvent> events() const;
  std::vector<std::string> messages_for(const std::string& session_id) const;

 private:
  mutable std::mutex mutex_;
  std::vector<SeenEvent> events_;
};

state::CameraSettings rtsp_camera(const std::string& url);
// A test camera; "Fails" cannot be opened.
state::CameraSettings usb_camera(const std::string& name);

class RecordingFlow : public ::testing::Test {
 public:
  RecordingFlow();
  ~RecordingFlow() override;

  state::AppState& state() { return app.state(); }
  // Replaces the workstations of every settings copy of the running state.
  void configure(std::vector<state::Workstation> workstations);
  records::StartRecordingRequest request(const std::string& request_id,
                                         const std::string& workstation = "BAN01") const;
  std::string status_of(const std::string& session_id);
  // Waits until each of the session's first `cameras` camera files has data,
  // so that a stop finds recordings ffprobe accepts; false after the limit.
  bool cameras_recorded(const std::string& session_id, int cameras = 1);

  StartedApp app;
  EventLog events;
  std::optional<RtspTestServer> camera_a;
  std::optional<RtspTestServer> camera_b;
};

}  // namespace lumetra::testing
