// Start-up time of the whole process: how long a program takes from exec to a
// built application state (folders, database, settings, encoder detection,
// recovery), on an empty data root and on a second start. Each measured run is
// a fresh process, this same executable started with --once.
//
//   build/bench/bench_startup_process --benchmark_repetitions=9
//       --benchmark_report_aggregates_only=true
//
// --once runs what the shell's set-up does before the window is usable:
// the data root from PROGRAMDATA, logging, init_app_state. Exit 0 when the
// state was built, 101 with the error on standard error otherwise.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "base/logging.h"
#include "platform/data_root.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

int start_once(const fs::path& resources) {
  fs::path data_root = lumetra::platform::data_root_dir();
  if (auto logging = lumetra::base::init_logging(data_root / "logs"); !logging) {
    std::fprintf(stderr, "Lumetra logging failed: %s\n", logging.error().c_str());
  }
  auto state = lumetra::app::init_app_state(resources);
  if (!state) {
    std::fprintf(stderr, "%s\n", state.error().message.c_str());
    return 101;
  }
  return 0;
}

fs::path make_temp_dir() {
  std::string pattern = (fs::temp_directory_path() / "lumetra-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// Runs `--once` in a new process with PROGRAMDATA = program_data; seconds taken.
double run_process(const fs::path& program_data, const fs::path& resources) {
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "PROGRAMDATA=", 12) != 0) env_text.emplace_back(*e);
  }
  env_text.push_back("PROGRAMDATA=" + program_data.string());
  std::vector<char*> env;
  for (auto& text : env_text) env.push_back(text.data());
  env.push_back(nullptr);
  std::string once = "--once";
  std::string res = resources.string();
  std::vector<char*> argv{exe.data(), once.data(), res.data(), nullptr};

  auto begin = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), env.data()) != 0) std::abort();
  int status = 0;
  waitpid(pid, &status, 0);
  auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return std::chrono::duration<double>(end - begin).count();
}

void BM_StartupEmptyDataRoot(benchmark::State& state) {
  fs::path resources = make_temp_dir();
  for (auto _ : state) {
    fs::path program_data = make_temp_dir();
    state.SetIterationTime(run_process(program_data, resources));
    fs::remove_all(program_data);
  }
  fs::remove_all(resources);
}

void BM_StartupSecondStart(benchmark::State& state) {
  fs::path resources = make_temp_dir();
  fs::path program_data = make_temp_dir();
  run_process(program_data, resources);
  for (auto _ : state) state.SetIterationTime(run_process(program_data, resources));
  fs::remove_all(program_data);
  fs::remove_all(resources);
}

BENCHMARK(BM_StartupEmptyDataRoot)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupSecondStart)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--once") == 0) return start_once(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
