#pragma once
// A database the size of three years at a busy shop, for the benchmarks of the
// history search, the dashboard and the clean-up. One recursive CTE fills it,
// deterministically: the same plan gives the same rows.
//
// What a seeded database holds (with the default plan):
//
// - employees: 40 rows NV001..NV040. NV001 is "admin", NV002..NV004 are
//   "manager", the rest "packer"; NV038..NV040 are inactive (they left, their
//   old sessions stay). pin_hash is a placeholder: nobody can sign in.
// - packing_sessions: 1,000,000 rows whose started_at are spread evenly over
//   the 1,095 days before `end_at` (about 913 a day, one every ~95 s, day and
//   night, with 0-59 s of jitter), the newest one ~95 s before `end_at`.
//   - employee: the smaller of two uniform picks, so NV001 packs most and
//     NV040 least (employee k gets about (2(40-k)+1)/1600 of the sessions).
//   - workstation BAN01..BAN12: 90 % at the employee's home workstation
//     (employee number modulo 12), 10 % anywhere.
//   - tracking_code "VN" + 10 digits, unique, except that every 97th session
//     repeats the code of the one before it (a parcel packed twice).
//   - status: the 3 newest sessions are "Recording" (on three different
//     workstations, no end time), the 7 before them "Processing"; of all others
//     94.0 % "Completed", 2.0 % "ProcessingFailed", 1.5 % "Interrupted",
//     1.0 % "Cancelled", 0.7 % "CameraError", 0.5 % "StartFailed",
//     0.3 % "DiskFull".
//   - duration_ms 20-180 s, ended_at = started_at + duration; file_size_bytes
//     (duration x 250 bytes/ms) and final_video_path (year/month/day/
//     workstation/...mp4 under /srv/lumetra/videos) only for Completed rows.
//   - camera1_source_path for every session, camera2_source_path for those on
//     BAN01..BAN08 (two-camera tables), under /var/tmp/lumetra/<id>/.
//   - is_protected: 1 % of the sessions, any status.
//   - storage_status: Completed rows that started more than 90 days before
//     `end_at` are "Deleted" (earlier clean-ups) unless protected; of the other
//     Completed rows 0.3 % are "Missing" and 0.2 % "Uploaded"; everything else
//     is "Local". So a clean-up with a 30-day retention finds ~51,000
//     candidates (two months of clean-ups not run).
//   - error_code / error_message on the failed statuses.
//   - id: 36-character UUID-shaped text, scattered like random UUIDs;
//     request_id "req-" + id.
// - processing_jobs: one merge job per session that reached the merge:
//   Completed -> SUCCEEDED (1 attempt), ProcessingFailed -> FAILED
//   (2 attempts), Processing -> PENDING (0 attempts).
// - audit_events and the order tables stay empty.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "infrastructure/db/error.h"
#include "infrastructure/db/pool.h"

namespace lumetra::bench {

struct SeedPlan {
  std::int64_t sessions = 1'000'000;
  std::int64_t days = 1'095;
  // Unix seconds after the newest session's start; 0 means the current time,
  // so that "today" and "the last 7 days" of the dashboard hold sessions.
  std::int64_t end_at = 0;
};

// Fills a freshly migrated, empty database in one transaction.
db::Result<void> seed_sessions(const db::Pool& pool, const SeedPlan& plan = {});

// A migrated, seeded database with the query indexes, under a new temporary
// data root that is removed with the object. Aborts the benchmark (with the
// error on standard error) when anything fails.
//
// Seeding takes a minute or two. With LUMETRA_BENCH_SEED_DIR set to a folder,
// the data root is <folder>/sessions-<count> instead, kept afterwards and
// used again as it is by later runs (with the end_at of its first seeding);
// delete the folder to seed anew. Benchmarks that change rows should not use
// it.
class SeededDatabase {
 public:
  explicit SeededDatabase(const SeedPlan& plan = {});
  ~SeededDatabase();
  SeededDatabase(const SeededDatabase&) = delete;
  SeededDatabase& operator=(const SeededDatabase&) = delete;

  const db::Pool& pool() const { return *pool_; }
  const std::filesystem::path& data_root() const { return root_; }
  // The end_at the rows were seeded against (the plan's, or the seeding time;
  // for a kept database one second after its newest start).
  std::int64_t end_at() const { return end_at_; }

 private:
  std::filesystem::path root_;
  std::optional<db::Pool> pool_;
  std::int64_t end_at_ = 0;
  bool keep_ = false;
};

// One seeded database (default plan) per benchmark program, made on first use;
// the benchmarks of one program share it instead of seeding again.
const SeededDatabase& shared_seeded_database();

}  // namespace lumetra::bench
