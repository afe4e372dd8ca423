// The dashboard and the retention clean-up on a million sessions over three
// years, beside the dashboard's statements in their plain form on the same
// file. Run: build/bench/bench_dashboard_cleanup (seeding takes a while once).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "application/dashboard/dashboard.h"
#include "application/retention/retention.h"
#include "support/dashboard_reference.h"
#include "support/seed_sessions.h"

namespace {

using namespace lumetra;

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void BM_Dashboard(benchmark::State& state) {
  const db::Pool& pool = bench::shared_seeded_database().pool();
  for (auto _ : state) {
    auto dashboard = application::build_dashboard(pool, state.range(0));
    if (!dashboard) state.SkipWithError(dashboard.error().message.c_str());
    benchmark::DoNotOptimize(dashboard);
  }
}
// CPU: of every thread of the process (the call reads on several connections at once).
BENCHMARK(BM_Dashboard)
    ->Arg(7)
    ->Arg(90)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The six statements as the figures are defined, one after the other. Slow: one iteration.
void BM_DashboardPlainStatements(benchmark::State& state) {
  const db::Pool& pool = bench::shared_seeded_database().pool();
  for (auto _ : state) {
    auto dashboard = testing::reference_dashboard(pool, state.range(0));
    if (!dashboard) state.SkipWithError(dashboard.error().message.c_str());
    benchmark::DoNotOptimize(dashboard);
  }
}
BENCHMARK(BM_DashboardPlainStatements)
    ->Arg(7)
    ->Arg(90)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Its statements 2 to 6 alone (without the per-day series), for where the time goes.
void BM_DashboardPlainListsOnly(benchmark::State& state) {
  const db::Pool& pool = bench::shared_seeded_database().pool();
  for (auto _ : state) {
    auto ws = pool.query_all(testing::reference_workstations_sql(state.range(0)), {},
                             records::decode_dashboard_workstation_row);
    auto em = pool.query_all(testing::reference_employees_sql(state.range(0)), {},
                             records::decode_dashboard_employee_row);
    auto bytes = pool.query_int64(
        "SELECT coalesce(sum(file_size_bytes), 0) FROM packing_sessions WHERE storage_status = "
        "'Local'");
    if (!ws || !em || !bytes) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(ws);
  }
}
BENCHMARK(BM_DashboardPlainListsOnly)->Arg(7)->Arg(90)->Unit(benchmark::kMillisecond);

state::StorageSettings storage_with_retention(std::uint32_t days) {
  state::StorageSettings storage;
  storage.video_root = bench::shared_seeded_database().data_root() / "videos";
  std::filesystem::create_directories(storage.video_root);
  storage.retention_days = days;
  return storage;
}

// Every completed session older than 90 days is already Deleted (or protected): nothing to do.
void BM_CleanupNothingToDo(benchmark::State& state) {
  const db::Pool& pool = bench::shared_seeded_database().pool();
  const state::StorageSettings storage = storage_with_retention(100);
  for (auto _ : state) {
    auto run = application::cleanup_expired_videos(pool, storage, base::system_clock(),
                                                   application::remove_regular_file);
    if (run.error || run.report.skipped + run.report.deleted + run.report.missing != 0) {
      state.SkipWithError("expected a run with nothing to do");
    }
  }
}
BENCHMARK(BM_CleanupNothingToDo)->Unit(benchmark::kMicrosecond);

// The candidate query in its plain form (no order) on the same file, nothing to find.
void BM_CleanupPlainCandidateQuery(benchmark::State& state) {
  const db::Pool& pool = bench::shared_seeded_database().pool();
  for (auto _ : state) {
    auto rows = pool.query_all(
        "SELECT id, final_video_path FROM packing_sessions WHERE status = 'Completed' AND "
        "is_protected = 0 AND storage_status = 'Local' AND ended_at IS NOT NULL AND "
        "CAST(ended_at AS INTEGER) < ? LIMIT 500",
        {now_seconds() - 100 * 86400}, [](const db::Row& row) { return row.text(0); });
    if (!rows || !rows->empty()) state.SkipWithError("expected no candidates");
  }
}
BENCHMARK(BM_CleanupPlainCandidateQuery)->Unit(benchmark::kMicrosecond);

// A 30-day retention leaves ~51,000 candidates whose videos lie outside the video root: each
// run examines and skips a batch of 500 and moves on.
void BM_CleanupBatchOfSkips(benchmark::State& state) {
  const db::Pool& pool = bench::shared_seeded_database().pool();
  const state::StorageSettings storage = storage_with_retention(30);
  for (auto _ : state) {
    auto run = application::cleanup_expired_videos(pool, storage, base::system_clock(),
                                                   application::remove_regular_file);
    if (run.error || run.report.skipped != application::RETENTION_BATCH_LIMIT) {
      state.SkipWithError("expected a batch of skipped rows");
    }
  }
}
BENCHMARK(BM_CleanupBatchOfSkips)->Unit(benchmark::kMillisecond);

}  // namespace
