// The work the local-file protocol does for one live-preview request: check
// the requested path against the scope and read the whole preview file, for
// a 640 x 360 JPEG written by FFmpeg at the recorder's preview quality, with
// sensor-like noise so that it is as large as a camera's (about 57 KB).
// Requests come as the recording page sends them with two cameras: 16 per
// second, cam1 and cam2 in turn, each address carrying a fresh "?t=" (not
// part of the path the handler sees).
//
// Reported per request: median, 95th percentile and maximum, in microseconds.
// The WebKit side (response object, hand-over to the web process, decoding)
// is not included; tests/e2e/test_recording_screen.py prints the time of a
// whole image load in the real window.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_config_local_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto REQUEST_PERIOD = std::chrono::microseconds(62'500);  // 16 per second
constexpr int REQUESTS = 160;                                       // ten seconds

std::string percent_encode(const std::string& text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 15]);
    }
  }
  return out;
}

// The handler reads the file the same way: whole, into one string.
std::optional<std::string> read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

void BM_PreviewRequest(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / fs::path("lumetra-bench-local-files");
  fs::remove_all(root);
  const fs::path folder = root / "0f8b2c1e-6d4a-4c2b-9a51-3f7e2d1c0b9a";
  fs::create_directories(folder);
  for (const char* camera : {"cam1", "cam2"}) {
    const fs::path out = folder / (std::string(camera) + "-preview.jpg");
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
        "testsrc2=size=640x360:rate=1,noise=alls=12:allf=t "
        "-frames:v 1 -q:v 4 '" +
        out.string() + "'";
    if (std::system(command.c_str()) != 0 || !fs::exists(out)) {
      state.SkipWithError("ffmpeg could not write the preview JPEG");
      return;
    }
  }
  const std::vector<std::string> scope{root.string()};
  const std::string requests[2] = {"/" + percent_encode((folder / "cam1-preview.jpg").string()),
                                   "/" + percent_encode((folder / "cam2-preview.jpg").string())};

  std::vector<double> micros;
  micros.reserve(REQUESTS);
  std::size_t bytes = 0;
  auto next = Clock::now();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_until(next);
    next += REQUEST_PERIOD;
    state.ResumeTiming();
    const auto began = Clock::now();
    const auto file = lumetra::app::resolve_local_file_request(scope, requests[n++ % 2]);
    const auto data = file ? read_whole_file(*file) : std::nullopt;
    const auto took = Clock::now() - began;
    if (!data) {
      state.SkipWithError("the preview was refused or unreadable");
      break;
    }
    bytes = data->size();
    benchmark::DoNotOptimize(data->data());
    micros.push_back(std::chrono::duration<double, std::micro>(took).count());
  }
  fs::remove_all(root);
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p95_us"] = micros[micros.size() * 95 / 100];
  state.counters["max_us"] = micros.back();
  state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_PreviewRequest)->Iterations(REQUESTS)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
