#include "flow_fixture.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <system_error>

#include "application/merge/worker.h"
#include "support/wait.h"

namespace lumetra::testing {

std::expected<void, std::string> EventLog::emit(std::string_view event,
                                                std::string_view payload_json) {
  auto payload = nlohmann::json::parse(payload_json);
  std::lock_guard lock(mutex_);
  events_.push_back(
      {std::string(event), payload.at("sessionId"), payload.at("status"), payload.at("message")});
  return {};
}

std::vector<SeenEvent> EventLog::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> EventLog::messages_for(const std::string& session_id) const {
  std::vector<std::string> messages;
  for (const SeenEvent& event : events()) {
    if (event.session_id == session_id) messages.push_back(event.message);
  }
  return messages;
}

state::CameraSettings rtsp_camera(const std::string& url) {
  return {.enabled = true,
          .source = {state::CameraSource::Rtsp{url}},
          .width = 640,
          .height = 480,
          .fps = 15};
}

state::CameraSettings usb_camera(const std::string& name) {
  return {.enabled = true,
          .source = {state::CameraSource::Usb{name}},
          .width = 320,
          .height = 240,
          .fps = 15};
}

RecordingFlow::RecordingFlow() : app("/usr/bin/ffprobe", "/usr/bin/ffmpeg") {
  state().recording.capture =
      std::make_shared<capture::TestCameraBackend>(std::vector<capture::TestCamera>{
          {"Test Cam A", {{320, 240, 15, "mjpeg"}}, std::nullopt, false},
          {"Test Cam B", {{320, 240, 15, "mjpeg"}}, std::nullopt, false},
          {"Fails", {{320, 240, 15, "mjpeg"}}, std::nullopt, true}});
  insert_employee(state().pool, "NV01", "packer");
  state().signed_in_employee->sign_in("NV01");
}

RecordingFlow::~RecordingFlow() {
  // A merge that a stop started may outlive the test; what it reports after
  // this is dropped. Recorders still registered stop with the state.
  events.close_handle();
  // Its status moves, though, reach every move observer in the program, and a
  // later test may be observing. So the test ends only once no job of its own
  // is left to claim and no merge run holds or waits for the permit; a run
  // that starts after that finds nothing to do.
  const std::string claimable =
      "SELECT count(*) FROM processing_jobs j JOIN packing_sessions s ON s.id = j.session_id "
      "WHERE j.status = 'RUNNING' OR (j.status = 'PENDING' AND s.status = 'Processing' "
      "AND j.attempts < " +
      std::to_string(application::MERGE_ATTEMPT_LIMIT) + ")";
  wait_until([&] {
    return count_rows(state().pool, claimable) <= 0 &&
           state().processing.processing_lock->queued() == 0;
  });
}

void RecordingFlow::configure(std::vector<state::Workstation> workstations) {
  state().settings.workstations = workstations;
  state().recording.settings.workstations = workstations;
  state().processing.settings.workstations = workstations;
}

records::StartRecordingRequest RecordingFlow::request(const std::string& request_id,
                                                      const std::string& workstation) const {
  return {.request_id = request_id,
          .tracking_code = "SPX0001",
          .order_code = std::nullopt,
          .employee_code = "nv01",
          .workstation_code = workstation};
}

std::string RecordingFlow::status_of(const std::string& session_id) {
  return text_column(state().pool, "SELECT status FROM packing_sessions WHERE id = ?", session_id);
}

bool RecordingFlow::cameras_recorded(const std::string& session_id, int cameras) {
  const std::filesystem::path folder = app.temp_root() / session_id;
  return wait_until([&] {
    for (int n = 1; n <= cameras; ++n) {
      std::error_code error;
      const auto size = std::filesystem::file_size(folder / ("cam" + std::to_string(n) + ".mkv"), error);
      if (error || size == 0) return false;
    }
    return true;
  });
}

}  // namespace lumetra::testing
