// Cost of one sign-in. Each attempt is one Argon2id verification (19456 KiB,
// 2 passes) plus one point query; an unknown code costs the same as a known
// one, which the two wrong-credential cases show side by side.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "application/auth/pin.h"
#include "application/auth/sign_in.h"
#include "infrastructure/db/database.h"
#include "infrastructure/db/migrations.h"

namespace {

using namespace lumetra;

// A migrated database in a temporary folder with one employee, A01 / 1234.
class BenchDatabase {
 public:
  BenchDatabase() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "lumetra-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    std::filesystem::create_directories(root_ / "data");
    auto pool = db::open_database(root_);
    if (!pool || !db::migrate_database(*pool)) return;
    auto inserted = pool->execute(
        "INSERT INTO employees (id, employee_code, full_name, pin_hash, role, is_active, "
        "created_at) VALUES ('id', 'A01', 'Bench', ?, 'packer', 1, '1700000000')",
        {application::hash_pin("1234").value()});
    if (inserted) pool_.emplace(std::move(*pool));
  }
  ~BenchDatabase() {
    pool_.reset();
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  const db::Pool* pool() const { return pool_ ? &*pool_ : nullptr; }

 private:
  std::filesystem::path root_;
  std::optional<db::Pool> pool_;
};

void run_logins(benchmark::State& state, const char* code, const char* pin) {
  BenchDatabase database;
  if (!database.pool()) {
    state.SkipWithError("could not prepare the database");
    return;
  }
  state::LoginAttempts attempts;
  state::SignedInEmployeeSlot slot;
  // Each call lands a minute after the last, so repeated wrong PINs never
  // reach a lock that would skip the verification.
  auto now = std::make_shared<state::MonotonicInstant>();
  state::MonotonicClock clock = [now] { return *now += std::chrono::seconds(61); };
  const application::SignInParts parts{*database.pool(), attempts, slot, clock};
  for (auto _ : state) {
    auto result = application::login_employee(parts, {code, pin});
    benchmark::DoNotOptimize(result);
  }
}

void BM_LoginRightPin(benchmark::State& state) {
  run_logins(state, "A01", "1234");
}
void BM_LoginWrongPin(benchmark::State& state) {
  run_logins(state, "A01", "9999");
}
void BM_LoginUnknownCode(benchmark::State& state) {
  run_logins(state, "ZZ99", "1234");
}

BENCHMARK(BM_LoginRightPin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginWrongPin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginUnknownCode)->Unit(benchmark::kMillisecond);

void BM_HashPin(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(application::hash_pin("1234"));
}
BENCHMARK(BM_HashPin)->Unit(benchmark::kMillisecond);

}  // namespace
