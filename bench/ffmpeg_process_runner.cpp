// Cost of one captured child run: the bare start-and-reap of a trivial
// program, and the throughput of reading a large standard output.

#include <benchmark/benchmark.h>

#include <chrono>

#include "infrastructure/ffmpeg/process_runner.h"

namespace {

using lumetra::ffmpeg::run_captured_process;
using namespace std::chrono_literals;

void BM_RunTrivialChild(benchmark::State& state) {
  for (auto _ : state) {
    auto result = run_captured_process({10s, "/bin/true", {}});
    if (!result) state.SkipWithError(result.error().c_str());
  }
}
BENCHMARK(BM_RunTrivialChild)->Unit(benchmark::kMicrosecond);

void BM_CaptureLargeOutput(benchmark::State& state) {
  const std::string bytes = std::to_string(state.range(0));
  for (auto _ : state) {
    auto result = run_captured_process({60s, "/usr/bin/head", {"-c", bytes, "/dev/zero"}});
    if (!result) state.SkipWithError(result.error().c_str());
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CaptureLargeOutput)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
