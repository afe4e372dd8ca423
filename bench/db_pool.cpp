// Costs of the database layer on a real WAL file: leasing a connection, one
// point query through the pool, and a compare-and-set update in a transaction.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "infrastructure/db/database.h"
#include "infrastructure/db/migrations.h"
#include "infrastructure/db/transaction.h"

namespace {

using namespace lumetra::db;

// Each benchmark builds one of these for itself, outside its timed loop, so a run starts from the
// same rows whatever ran before it.
struct BenchDatabase {
  BenchDatabase() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "lumetra-bench-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern and returns a pointer into it; root copies the text
    // before pattern goes out of scope.
    root = mkdtemp(pattern.data());
    std::filesystem::create_directories(root / "data");
    pool.emplace(open_database(root).value());
    (void)migrate_database(*pool).value();
    (void)pool->execute(
        "INSERT INTO employees (id, employee_code, full_name, pin_hash, role, created_at) "
        "VALUES ('e1', 'NV01', 'An', 'h', 'packer', '1')");
    // The keys run from s0 / SPX0 to s999 / SPX999. BM_PointQuery's modulus and the id 's1' in the
    // update depend on this range.
    for (int i = 0; i < 1000; ++i) {
      const std::string id = "s" + std::to_string(i);
      (void)pool->execute(
          "INSERT INTO packing_sessions (id, request_id, tracking_code, employee_code, "
          "workstation_code, status, started_at, created_at, updated_at) "
          "VALUES (?, ?, ?, 'NV01', 'WS01', 'Completed', '1', '1', '1')",
          {id, id, "SPX" + std::to_string(i)});
    }
  }
  ~BenchDatabase() {
    // Members outlive the destructor's body, so without this reset the files would be removed
    // under a live pool.
    pool.reset();
    std::filesystem::remove_all(root);
  }
  std::filesystem::path root;
  std::optional<Pool> pool;
};

void BM_AcquireRelease(benchmark::State& state) {
  BenchDatabase db;
  // The lease dies at the end of each pass, so its return to the pool is timed too.
  for (auto _ : state) {
    auto lease = db.pool->acquire();
    benchmark::DoNotOptimize(lease);
  }
}
BENCHMARK(BM_AcquireRelease);

void BM_PointQuery(benchmark::State& state) {
  BenchDatabase db;
  std::int64_t i = 0;
  for (auto _ : state) {
    // The counter wraps at the seeded count: pass 1000 asks for SPX0 again, so each lookup has a
    // row to find.
    auto status = db.pool->query_optional(
        "SELECT status FROM packing_sessions WHERE tracking_code = ?",
        {"SPX" + std::to_string(i++ % 1000)}, [](const Row& row) { return row.text("status"); });
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_PointQuery);

void BM_CompareAndSetInTransaction(benchmark::State& state) {
  BenchDatabase db;
  // Must mirror the stored status of s1. It starts as Completed, so pass one moves it to
  // Processing and pass two moves it back; out of step, the UPDATE would match no row.
  bool flip = false;
  for (auto _ : state) {
    auto tx = Transaction::begin(*db.pool).value();
    const char* from = flip ? "Processing" : "Completed";
    const char* to = flip ? "Completed" : "Processing";
    (void)tx.connection().execute_expect_one_row(
        "UPDATE packing_sessions SET status = ? WHERE id = 's1' AND status = ?", {to, from});
    (void)tx.commit();
    flip = !flip;
  }
}
BENCHMARK(BM_CompareAndSetInTransaction);

void BM_ParallelPointQueries(benchmark::State& state) {
  static BenchDatabase* shared = nullptr;
  // Only thread 0 creates and deletes the database. The others may touch the pointer only inside
  // the loop, because its start and end are where the threads wait for each other.
  if (state.thread_index() == 0) shared = new BenchDatabase();
  // Threads start together after the set-up; the barrier is the benchmark's own.
  for (auto _ : state) {
    auto count = shared->pool->query_int64(
        "SELECT count(*) FROM packing_sessions WHERE workstation_code = 'WS01' AND status = ?",
        {"Completed"});
    benchmark::DoNotOptimize(count);
  }
  if (state.thread_index() == 0) {
    delete shared;
    shared = nullptr;
  }
}
BENCHMARK(BM_ParallelPointQueries)->Threads(4)->Threads(16);

}  // namespace
