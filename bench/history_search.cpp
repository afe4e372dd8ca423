// The first page (25 rows, the history screen's default) of the session search
// on a million sessions, against the best hand-written SQL for the same rows
// on the same file: a tracking code, a workstation with a status, and no
// filter. The hand-written side takes a pooled connection as any command
// does, runs its two statements through the C API and reads every column,
// without building records.
//
// Compare each BM_Search/<case> with BM_HandWritten/<case>.

#include "application/history/search.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/seed_sessions.h"

namespace {

using lumetra::bench::shared_seeded_database;
using lumetra::records::SearchSessionsRequest;

constexpr std::uint32_t PAGE_SIZE = 25;

struct Case {
  const char* name;
  SearchSessionsRequest request;
  const char* count_sql;
  const char* page_sql;
  std::vector<std::string> values;
};

constexpr const char* COLUMNS =
    "SELECT id, tracking_code, employee_code, workstation_code, status, started_at, ended_at, "
    "status = 'Completed' AND final_video_path IS NOT NULL AND storage_status = 'Local' AS "
    "has_final_video, duration_ms, file_size_bytes, storage_status, is_protected "
    "FROM packing_sessions ";

// A tracking code that two sessions share (a parcel packed twice).
std::string repacked_tracking_code() {
  auto code = shared_seeded_database().pool().query_one(
      "SELECT tracking_code FROM packing_sessions GROUP BY tracking_code HAVING count(*) > 1 "
      "LIMIT 1",
      {}, [](const lumetra::db::Row& row) { return row.text(0); });
  if (!code) std::abort();
  return *code;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = [] {
    const std::string code = repacked_tracking_code();
    static const std::string by_code =
        std::string(COLUMNS) + "WHERE tracking_code = ? ORDER BY started_at DESC LIMIT ?";
    static const std::string by_station_status =
        std::string(COLUMNS) +
        "WHERE workstation_code = ? AND status = ? ORDER BY started_at DESC LIMIT ?";
    static const std::string unfiltered = std::string(COLUMNS) + "ORDER BY started_at DESC LIMIT ?";
    return std::vector<Case>{
        {"tracking_code",
         {.tracking_code = code, .page = 1, .page_size = PAGE_SIZE},
         "SELECT count(*) FROM packing_sessions WHERE tracking_code = ?",
         by_code.c_str(),
         {code}},
        {"workstation_status",
         {.workstation_code = "BAN03", .status = "Completed", .page = 1, .page_size = PAGE_SIZE},
         "SELECT count(*) FROM packing_sessions WHERE workstation_code = ? AND status = ?",
         by_station_status.c_str(),
         {"BAN03", "Completed"}},
        {"no_filter",
         {.page = 1, .page_size = PAGE_SIZE},
         "SELECT count(*) FROM packing_sessions",
         unfiltered.c_str(),
         {}},
    };
  }();
  return all;
}

void BM_Search(benchmark::State& state) {
  const Case& c = cases()[state.range(0)];
  state.SetLabel(c.name);
  const auto& pool = shared_seeded_database().pool();
  for (auto _ : state) {
    auto page = lumetra::application::search_sessions(pool, c.request);
    if (!page) state.SkipWithError(page.error().c_str());
    benchmark::DoNotOptimize(page);
  }
}

// Reads one row the way a caller that wants every column would.
std::size_t read_row(sqlite3_stmt* statement) {
  std::size_t bytes = 0;
  for (int column = 0; column < sqlite3_column_count(statement); ++column) {
    if (sqlite3_column_type(statement, column) == SQLITE_TEXT) {
      std::string text(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                       sqlite3_column_bytes(statement, column));
      bytes += text.size();
    } else {
      bytes += static_cast<std::size_t>(sqlite3_column_int64(statement, column) != 0);
    }
  }
  return bytes;
}

void BM_HandWritten(benchmark::State& state) {
  const Case& c = cases()[state.range(0)];
  state.SetLabel(c.name);
  const auto& pool = shared_seeded_database().pool();
  for (auto _ : state) {
    // Like any command, it takes a pooled connection for its statements.
    auto lease = pool.acquire();
    if (!lease) std::abort();
    sqlite3* db = (*lease)->handle();
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, c.count_sql, -1, &count, nullptr);
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      sqlite3_bind_text(count, static_cast<int>(i + 1), c.values[i].c_str(), -1, SQLITE_STATIC);
    }
    if (sqlite3_step(count) != SQLITE_ROW) state.SkipWithError("count failed");
    benchmark::DoNotOptimize(sqlite3_column_int64(count, 0));
    sqlite3_finalize(count);

    sqlite3_stmt* page = nullptr;
    sqlite3_prepare_v2(db, c.page_sql, -1, &page, nullptr);
    int index = 1;
    for (const std::string& value : c.values) {
      sqlite3_bind_text(page, index++, value.c_str(), -1, SQLITE_STATIC);
    }
    sqlite3_bind_int64(page, index, PAGE_SIZE);
    std::size_t rows = 0;
    while (sqlite3_step(page) == SQLITE_ROW) {
      benchmark::DoNotOptimize(read_row(page));
      ++rows;
    }
    sqlite3_finalize(page);
    benchmark::DoNotOptimize(rows);
  }
}

BENCHMARK(BM_Search)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandWritten)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
