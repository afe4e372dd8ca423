// The reply time of start_recording with two network cameras on loopback.
// Each camera start watches its FFmpeg for 200 ms; the cameras start side by
// side, so the floor is one watch (200 ms), not two.
//
//   build/bench/bench_start_recording --benchmark_repetitions=5

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/startup.h"
#include "application/recording/start.h"
#include "application/recording/stop.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;
using namespace lumetra;

// A loopback RTSP camera from the tests' fixture server.
class Camera {
 public:
  // Returns only once the server has announced its port, so url() is usable as soon as the object
  // exists. Throws when the process cannot be spawned or stays silent for 15 seconds.
  Camera() {
    auto child = platform::ChildProcess::spawn(
        {.program = "/usr/bin/python3",
         .arguments = {std::string(LUMETRA_SOURCE_DIR) + "/tests/fixtures/rtsp_server.py"},
         .stdin_mode = platform::StdinMode::pipe,
         .stdout_target = platform::OutputTarget::pipe()});
    if (!child) throw std::runtime_error(child.error());
    child_.emplace(std::move(*child));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Waits in slices of at most 50 ms until a whole line is there, since a port number cut off
    // halfway would still parse.
    while (child_->stdout_bytes().find('\n') == std::string::npos) {
      (void)child_->wait_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no RTSP server");
    }
    const std::string& line = child_->stdout_bytes();
    // The number follows the first space and stoi stops at the line end, so a line such as "PORT
    // 8554" gives 8554. Text without a number there throws.
    port_ = std::stoi(line.substr(line.find(' ') + 1));
  }
  std::string url() const { return "rtsp://127.0.0.1:" + std::to_string(port_) + "/stream"; }

 private:
  // Optional because the child comes out of spawn as a result and is moved in afterwards.
  std::optional<platform::ChildProcess> child_;
  int port_ = 0;
};

void BM_StartRecordingTwoNetworkCameras(benchmark::State& bench) {
  char root_template[] = "/tmp/lumetra-bench-XXXXXX";
  const fs::path root = ::mkdtemp(root_template);
  Camera camera1;
  Camera camera2;
  auto started = app::build_app_state("/usr/bin/ffmpeg", "/usr/bin/ffprobe", root / "Corvantis");
  if (!started) {
    bench.SkipWithError(started.error().message.c_str());
    return;
  }
  state::AppState& app = *started;
  state::Workstation workstation{
      .code = "BAN01",
      .camera1 = {.enabled = true, .source = {state::CameraSource::Rtsp{camera1.url()}}},
      .camera2 = {.enabled = true, .source = {state::CameraSource::Rtsp{camera2.url()}}}};
  // The application state and its recording part each hold their own settings, so the workstation
  // is put in both. The timed call is given the recording part.
  app.settings.workstations = {workstation};
  app.recording.settings.workstations = {workstation};
  (void)app.pool.execute(
      "INSERT INTO employees (id, employee_code, full_name, pin_hash, role, created_at) "
      "VALUES ('e', 'NV01', 'Bench', 'x', 'packer', '1700000000')");
  app.signed_in_employee->sign_in("NV01");
  // The stops' merge runs would compete with the starts for the processors.
  app.processing.merger =
      std::make_shared<ffmpeg::MediaTool>("/nonexistent/ffmpeg", ffmpeg::MERGE_TIMEOUT);

  int n = 0;
  for (auto _ : bench) {
    // The counter gives each start its own request id (bench-0, bench-1 and so on), so no
    // iteration repeats the request of an earlier one. The tracking code stays the same.
    records::StartRecordingRequest request{.request_id = "bench-" + std::to_string(n++),
                                           .tracking_code = "SPX0001",
                                           .order_code = std::nullopt,
                                           .employee_code = "NV01",
                                           .workstation_code = "BAN01"};
    // Only the start call lies between the two clock readings; building the request is outside.
    const auto begin = std::chrono::steady_clock::now();
    auto view = application::start_recording_session(app.recording, request, "NV01");
    const auto end = std::chrono::steady_clock::now();
    if (!view) {
      bench.SkipWithError("start failed");
      break;
    }
    // With manual timing this value alone is reported, which keeps the two-second recording and
    // the stop below out of the result.
    bench.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    // Let both cameras write something, then stop (not timed).
    std::this_thread::sleep_for(std::chrono::seconds(2));
    (void)application::stop_recording_session(app, {view->id});
  }
  fs::remove_all(root);
}
// The iteration count is fixed because each one costs over two seconds of untimed recording, which
// the library would not see when choosing a count from the manual times.
BENCHMARK(BM_StartRecordingTwoNetworkCameras)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
