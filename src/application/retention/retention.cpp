#include "application/retention/retention.h"

#include <string>
#include <vector>

#include "application/lifecycle/session_moves.h"
#include "base/clock.h"
#include "base/expected.h"
#include "base/logging.h"
#include "infrastructure/db/transaction.h"
#include "platform/storage_path.h"

namespace lumetra::application {
namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86400;

constexpr std::string_view CANDIDATE_FILTER =
    "SELECT id, final_video_path, CAST(ended_at AS INTEGER) AS ended FROM packing_sessions "
    // Named, because without statistics the planner prefers the status index and reads
    // every completed session; this one holds only the candidates, in walking order.
    "INDEXED BY ix_sessions_retention WHERE status = 'Completed' AND is_protected = 0 AND "
    "storage_status = 'Local' "
    "AND ended_at IS NOT NULL AND CAST(ended_at AS INTEGER) < ?1 ";
constexpr std::string_view CANDIDATE_ORDER = " ORDER BY CAST(ended_at AS INTEGER), id LIMIT ?4";
constexpr std::string_view AFTER_CURSOR =
    "AND CAST(ended_at AS INTEGER) >= ?2 AND (CAST(ended_at AS INTEGER) > ?2 OR id > ?3)";
constexpr std::string_view UP_TO_CURSOR =
    "AND CAST(ended_at AS INTEGER) <= ?2 AND (CAST(ended_at AS INTEGER) < ?2 OR id <= ?3)";

// A place in the walk: a candidate's integer end time and id.
struct Position {
  std::int64_t ended = 0;
  std::string id;
};

struct Candidate {
  Position position;
  std::optional<std::string> path;
};

db::Result<Candidate> decode_candidate(const db::Row& row) {
  Candidate candidate;
  LUMETRA_TRY(candidate.position.id, row.text("id"));
  LUMETRA_TRY(candidate.position.ended, row.int64("ended"));
  LUMETRA_TRY(candidate.path, row.optional_text("final_video_path"));
  return candidate;
}

db::Result<std::optional<Position>> read_cursor(const db::Pool& pool) {
  return pool.query_optional("SELECT ended_at, session_id FROM retention_cursor WHERE id = 1", {},
                             [](const db::Row& row) -> db::Result<Position> {
                               Position position;
                               LUMETRA_TRY(position.ended, row.int64(0));
                               LUMETRA_TRY(position.id, row.text(1));
                               return position;
                             });
}

db::Result<void> save_cursor(const db::Pool& pool, const Position& position) {
  LUMETRA_TRY_VOID(
      pool.execute("INSERT INTO retention_cursor (id, ended_at, session_id) VALUES (1, ?, ?) "
                   "ON CONFLICT(id) DO UPDATE SET ended_at = excluded.ended_at, "
                   "session_id = excluded.session_id",
                   {position.ended, position.id}));
  return {};
}

// Up to the batch limit: the candidates after the cursor, then from the start up to it.
db::Result<std::vector<Candidate>> select_candidates(const db::Pool& pool, std::int64_t cutoff,
                                                     const std::optional<Position>& cursor) {
  const Position start = cursor.value_or(Position{});
  const std::string after = cursor ? std::string(AFTER_CURSOR) : std::string();
  LUMETRA_TRY(std::vector<Candidate> candidates,
              pool.query_all(
                  std::string(CANDIDATE_FILTER) + after + std::string(CANDIDATE_ORDER),
                  {cutoff, start.ended, start.id, static_cast<std::int64_t>(RETENTION_BATCH_LIMIT)},
                  decode_candidate));
  if (!cursor || candidates.size() >= RETENTION_BATCH_LIMIT) return candidates;

  LUMETRA_TRY(std::vector<Candidate> wrapped,
              pool.query_all(std::string(CANDIDATE_FILTER) + std::string(UP_TO_CURSOR) +
                                 std::string(CANDIDATE_ORDER),
                             {cutoff, start.ended, start.id,
                              static_cast<std::int64_t>(RETENTION_BATCH_LIMIT - candidates.size())},
                             decode_candidate));
  candidates.insert(candidates.end(), std::make_move_iterator(wrapped.begin()),
                    std::make_move_iterator(wrapped.end()));
  return candidates;
}

db::Result<void> mark_missing(const db::Pool& pool, const std::string& id) {
  // The guard keeps a row that another action changed meanwhile; its count is not looked at.
  LUMETRA_TRY(db::Lease lease, pool.acquire());
  LUMETRA_TRY_VOID(lifecycle::mark_video_missing(*lease, base::system_clock(), id));
  return {};
}

enum class Outcome { Deleted, Missing, Skipped };

struct Handled {
  Outcome outcome = Outcome::Skipped;
  std::optional<db::Error> error;  // the run stops after this row
};

// The row is marked Deleted in an open transaction before its file goes, so that a failed
// write never leaves a removed video behind a row that still says Local; a failed removal
// rolls the row back.
Handled delete_video(const db::Pool& pool, const std::string& id, const std::filesystem::path& path,
                     const RemoveFile& remove_file) {
  auto transaction = db::Transaction::begin_immediate(pool);
  if (!transaction) return {Outcome::Skipped, std::move(transaction).error()};
  auto marked = lifecycle::mark_video_deleted(transaction->connection(), base::system_clock(), id);
  if (!marked) return {Outcome::Skipped, std::move(marked).error()};
  // Another action changed the row since it was selected: its file is not ours to remove.
  if (!*marked) return {Outcome::Skipped, std::nullopt};

  if (std::error_code removed = remove_file(path); removed) {
    if (auto rolled_back = transaction->rollback(); !rolled_back) {
      return {Outcome::Skipped, std::move(rolled_back).error()};
    }
    return {Outcome::Skipped, std::nullopt};
  }
  if (auto committed = transaction->commit(); !committed) {
    // The video is gone although its row still says Local; the next run marks it Missing.
    return {Outcome::Deleted, std::move(committed).error()};
  }
  return {Outcome::Deleted, std::nullopt};
}

Handled handle_candidate(const db::Pool& pool, const Candidate& candidate,
                         const std::filesystem::path& video_root, const RemoveFile& remove_file) {
  const std::string& id = candidate.position.id;
  auto missing = [&]() -> Handled {
    if (auto marked = mark_missing(pool, id); !marked) {
      return {Outcome::Missing, std::move(marked).error()};
    }
    return {Outcome::Missing, std::nullopt};
  };
  if (!candidate.path) return missing();

  auto resolved = platform::resolve_inside_root(video_root, *candidate.path);
  if (!resolved) return {Outcome::Skipped, std::nullopt};

  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(*resolved, error);
  if (error) return missing();
  if (!std::filesystem::is_regular_file(status)) return {Outcome::Skipped, std::nullopt};

  return delete_video(pool, id, *resolved, remove_file);
}

void count(records::CleanupReport& report, Outcome outcome) {
  switch (outcome) {
    case Outcome::Deleted:
      ++report.deleted;
      break;
    case Outcome::Missing:
      ++report.missing;
      break;
    case Outcome::Skipped:
      ++report.skipped;
      break;
  }
}

}  // namespace

std::error_code remove_regular_file(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::remove(path, error) && !error) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
  }
  return error;
}

RetentionRun cleanup_expired_videos(const db::Pool& pool, const state::StorageSettings& storage,
                                    const base::Clock& clock, const RemoveFile& remove_file) {
  RetentionRun run;
  const std::int64_t cutoff = clock.now_unix_seconds() -
                              static_cast<std::int64_t>(storage.retention_days) * SECONDS_PER_DAY;

  auto cursor = read_cursor(pool);
  if (!cursor) return {run.report, std::move(cursor).error()};
  auto candidates = select_candidates(pool, cutoff, *cursor);
  if (!candidates) return {run.report, std::move(candidates).error()};

  std::optional<Position> examined;
  for (const Candidate& candidate : *candidates) {
    Handled handled = handle_candidate(pool, candidate, storage.video_root, remove_file);
    count(run.report, handled.outcome);
    if (handled.error) {
      run.error = std::move(handled.error);
      break;
    }
    examined = candidate.position;
  }

  if (examined) {
    if (auto saved = save_cursor(pool, *examined); !saved) {
      // Only where the next run starts is lost: it examines some rows again.
      base::log_warn("retention", "clean-up position not saved",
                     {{"error", saved.error().message}});
    }
  }
  return run;
}

}  // namespace lumetra::application
