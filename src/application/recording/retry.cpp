#include "application/recording/retry.h"

#include <array>
#include <filesystem>
#include <optional>
#include <system_error>

#include "application/auth/access.h"
#include "application/lifecycle/session_moves.h"
#include "application/merge/tasks.h"
#include "base/core_utils.h"
#include "base/expected.h"
#include "base/uuid.h"
#include "infrastructure/db/transaction.h"
#include "platform/storage_path.h"

namespace lumetra::application {
namespace {

using SourcePaths = std::array<std::optional<std::string>, 2>;

std::unexpected<std::string> fail(std::string_view text) {
  return std::unexpected(std::string(text));
}

// A camera file counts when it is a regular file inside the temporary root;
// its size does not matter.
bool has_source_on_disk(const std::filesystem::path& temp_root, const SourcePaths& paths) {
  for (const std::optional<std::string>& path : paths) {
    if (!path) continue;
    auto resolved = platform::resolve_inside_root(temp_root, *path);
    std::error_code error;
    if (resolved && std::filesystem::is_regular_file(*resolved, error)) return true;
  }
  return false;
}

// The database part; the merge is started by the caller after the commit.
std::expected<void, std::string> reset_for_merge(const state::AppState& state,
                                                 std::string_view actor,
                                                 std::string_view session_id) {
  // IMMEDIATE: the check reads and the reset writes. In a deferred transaction
  // another writer in between makes SQLite refuse the write at once, past the
  // busy wait, and a retry would fail as a storage error for no reason.
  auto tx = db::Transaction::begin_immediate(state.pool);
  if (!tx) return fail(STORAGE_FAILURE_TEXT);
  db::Connection& connection = tx->connection();

  auto paths = connection.query_optional(
      "SELECT camera1_source_path, camera2_source_path FROM packing_sessions WHERE id = ? AND "
      "status IN ('ProcessingFailed', 'Interrupted')",
      {session_id}, [](const db::Row& row) -> db::Result<SourcePaths> {
        LUMETRA_TRY(auto camera1, row.optional_text(0));
        LUMETRA_TRY(auto camera2, row.optional_text(1));
        return SourcePaths{std::move(camera1), std::move(camera2)};
      });
  if (!paths) return fail(STORAGE_FAILURE_TEXT);
  if (!*paths || !has_source_on_disk(state.settings.storage.temp_root, **paths)) {
    return fail(NOT_RETRYABLE_TEXT);
  }

  const base::Clock& clock = *state.processing.clock;
  auto moved = lifecycle::retry_session(connection, clock, session_id);
  if (!moved) return fail(STORAGE_FAILURE_TEXT);
  if (!*moved) return fail(NOT_RETRYABLE_TEXT);

  auto audited = connection.execute(
      "INSERT INTO audit_events (id, actor_employee_code, action, entity_type, entity_id, "
      "created_at) VALUES (?, ?, 'PROCESSING_RETRY_REQUESTED', 'packing_session', ?, ?)",
      {base::new_uuid_v4(), actor, session_id, base::timestamp_text(clock)});
  if (!audited) return fail(STORAGE_FAILURE_TEXT);

  if (!tx->commit()) return fail(STORAGE_FAILURE_TEXT);
  return {};
}

}  // namespace

std::expected<void, std::string> retry_processing(const state::AppState& state,
                                                  std::string_view actor,
                                                  std::string_view session_id) {
  LUMETRA_TRY_VOID(reset_for_merge(state, actor, session_id));
  // The run owns its copy of the service (its own settings copy; pool, merger,
  // prober and processing lock shared) and is not waited for.
  (void)retry_merge_task(state.processing);
  return {};
}

}  // namespace lumetra::application
