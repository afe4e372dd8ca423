// Wall time of merging a 60 s two-camera 720p recording: once through the
// merge worker (claim, source checks, FFmpeg, probe, move, completion) and
// once as the very same FFmpeg command started bare, on the same files in the
// same run. Each iteration writes its own output.
//
//   build/bench/bench_merge_worker --benchmark_repetitions=3

#include "application/merge/worker.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/startup.h"
#include "application/merge/filters.h"
#include "infrastructure/ffmpeg/merge_command.h"
#include "platform/overlay_font.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the bare
// FFmpeg inherits this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace lumetra;

constexpr int SECONDS = 60;
// An absolute path is needed because posix_spawn, unlike posix_spawnp, does not search PATH. The
// app state is built with the same path.
const fs::path FFMPEG = "/usr/bin/ffmpeg";
const fs::path FFPROBE = "/usr/bin/ffprobe";

// Holds what both benchmarks share: two source clips encoded once, and one application state with
// its database. seed() then adds a fresh session for each iteration.
struct Fixture {
  fs::path root;
  fs::path cam1;
  fs::path cam2;
  std::optional<state::AppState> app;
  int sessions = 0;

  Fixture() {
    // The process id keeps two simultaneous runs out of each other's folder.
    root = fs::temp_directory_path() / ("lumetra-bench-merge-" + std::to_string(::getpid()));
    fs::create_directories(root / "clips");
    cam1 = root / "clips" / "cam1.mkv";
    cam2 = root / "clips" / "cam2.mkv";
    // What an RTSP camera leaves: H.264 in Matroska, 25 frames a second.
    for (auto [file, source] : {std::pair{cam1, "testsrc2"}, std::pair{cam2, "smptebars"}}) {
      // At 25 frames a second for 60 seconds, each clip has 1500 frames. The quotes keep a path
      // with spaces as one shell argument.
      const std::string command =
          "ffmpeg -nostdin -v error -f lavfi -i " + std::string(source) +
          "=size=1280x720:rate=25 -t " + std::to_string(SECONDS) +
          " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -f matroska -y '" + file.string() + "'";
      if (std::system(command.c_str()) != 0) std::abort();
    }
    auto started = app::build_app_state(FFMPEG, FFPROBE, root / "Corvantis");
    if (!started) std::abort();
    app.emplace(std::move(*started));
    (void)app->pool.execute(
        "INSERT INTO employees (id, employee_code, full_name, pin_hash, role, created_at) "
        "VALUES ('e1', 'NV01', 'A', 'x', 'packer', '1700000000')");
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // A Processing session with a pending job; its camera files are links to the clips.
  records::MergeJob seed() {
    // The counter gives bench-1, bench-2 and so on, which keeps session ids, job ids and folders
    // distinct across both benchmarks and all repetitions.
    const std::string id = "bench-" + std::to_string(++sessions);
    const fs::path folder = app->settings.storage.temp_root / id;
    fs::create_directories(folder);
    // A link costs no copying of video data, and removing it leaves the clip intact for the next
    // seed. Hard links require the clips and temp_root to be on one filesystem; otherwise this
    // call throws.
    fs::create_hard_link(cam1, folder / "cam1.mkv");
    fs::create_hard_link(cam2, folder / "cam2.mkv");
    (void)app->pool.execute(
        "INSERT INTO packing_sessions (id, request_id, tracking_code, employee_code, "
        "workstation_code, status, started_at, camera1_source_path, camera2_source_path, "
        "created_at, updated_at) VALUES (?, ?, 'SPX123', 'NV01', 'BAN01', 'Processing', "
        "'1734567890', ?, ?, '1', '1')",
        {id, id, (folder / "cam1.mkv").string(), (folder / "cam2.mkv").string()});
    (void)app->pool.execute(
        "INSERT INTO processing_jobs (id, session_id, job_type, status, attempts, created_at, "
        "updated_at) VALUES (?, ?, 'merge', 'PENDING', 0, '1', '1')",
        {"job-" + id, id});
    // Repeats the values inserted above for the caller that builds its command without reading the
    // database. Change both together, or the two benchmarks will merge under different details.
    records::MergeJob job;
    job.id = "job-" + id;
    job.session_id = id;
    job.tracking_code = "SPX123";
    job.employee_code = "NV01";
    job.workstation_code = "BAN01";
    job.started_at = "1734567890";
    job.camera1_source_path = (folder / "cam1.mkv").string();
    job.camera2_source_path = (folder / "cam2.mkv").string();
    return job;
  }
};

// Built on the first call, which both benchmarks make before their loops, so encoding the clips is
// never timed.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_MergeThroughWorker(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    // The returned job is dropped: the worker has to find the work through the PENDING row.
    f.seed();
    state.ResumeTiming();
    auto handled = application::run_merge_jobs(f.app->processing);
    // Exactly the one job just seeded must be handled; a count of zero or two also fails the run.
    if (!handled || *handled != 1) state.SkipWithError("merge run failed");
  }
}
BENCHMARK(BM_MergeThroughWorker)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The arguments the worker builds for the job, run by posix_spawn and waitpid only.
void BM_MergeBareFfmpeg(benchmark::State& state) {
  Fixture& f = fixture();
  const state::AppSettings& settings = f.app->processing.settings;
  for (auto _ : state) {
    state.PauseTiming();
    // Nothing here updates the job's row, so it stays PENDING in the shared database. The worker
    // benchmark expects a count of one and is registered first, so by default it runs before these
    // rows exist.
    const records::MergeJob job = f.seed();
    const fs::path output =
        application::merge_temporary_path(application::merge_final_path(settings, job));
    // FFmpeg does not create missing folders for its output.
    fs::create_directories(output.parent_path());
    // The overlay's tracking code, workstation, employee and start time are written out again here
    // and must match those in seed().
    std::vector<std::string> args = ffmpeg::build_merge_command({
        .side_by_side = settings.processing.layout == "side_by_side",
        .camera1 = *job.camera1_source_path,
        .camera2 = fs::path(*job.camera2_source_path),
        .output = output,
        .preset = settings.processing.preset,
        .crf = settings.processing.crf,
        .enhance = application::build_enhance_filter(
            application::parse_enhance_level(settings.processing.enhance),
            settings.processing.upscale_to_height),
        .overlay = application::build_overlay_filter(
            *platform::find_overlay_font(),
            *ffmpeg::FontMetrics::load(*platform::find_overlay_font()), "SPX123", "BAN01", "NV01",
            1734567890),
    });
    // The built command holds only arguments, so the program goes in front, where argv[0] also
    // serves as the path to execute.
    args.insert(args.begin(), FFMPEG.string());
    std::vector<char*> argv;
    // These pointers refer to the strings inside args, so args must not be changed or destroyed
    // until the child has been spawned. The null pointer added afterwards marks the end of the
    // list.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    // Standard input reads as empty and both outputs are discarded, so the child cannot wait for a
    // terminal or block on a pipe that nobody drains.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    state.ResumeTiming();

    pid_t pid = -1;
    int status = 0;
    // posix_spawn reports failure by returning a nonzero error number. The chain stops there, so
    // waitpid only sees a real child; death by a signal counts as failure just like a nonzero exit
    // code.
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("ffmpeg failed");
    }
    // Clean-up stays out of the measurement, and the timer is resumed so that it is running when
    // the loop ends.
    state.PauseTiming();
    posix_spawn_file_actions_destroy(&actions);
    state.ResumeTiming();
  }
}
// Real time matters because the encoding happens in a child process, whose CPU time is not this
// process's own.
BENCHMARK(BM_MergeBareFfmpeg)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
