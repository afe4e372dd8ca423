/*
 * Holds the table of status changes and turns a rule into UPDATE statements that test the old
 * status in their WHERE clause. A caller finds its rule by name and subject and gives it to
 * move_rows, which runs one statement per old status and reports each that changed rows. A move
 * that inserts its row calls report directly, since move_rows skips NEW_ROW. The observers form
 * one list for the whole process, and adding, removing and calling them all take its mutex.
 */
#include "application/lifecycle/moves.h"

#include <array>
#include <cstdlib>
#include <mutex>

#include "base/expected.h"

namespace lumetra::application::lifecycle {
namespace {

using std::string_view_literals::operator""sv;

// These arrays need static storage because a MoveRule keeps only a span into them. The sv suffix
// makes the elements string_view, the type that span expects.
constexpr std::array NEW = {NEW_ROW};
constexpr std::array STARTING = {"Starting"sv};
constexpr std::array RECORDING = {"Recording"sv};
constexpr std::array STOPPING = {"Stopping"sv};
constexpr std::array ACTIVE = {"Starting"sv, "Recording"sv, "Stopping"sv};
constexpr std::array PROCESSING = {"Processing"sv};
constexpr std::array RETRYABLE = {"ProcessingFailed"sv, "Interrupted"sv};
constexpr std::array LOCAL = {"Local"sv};
constexpr std::array PENDING = {"PENDING"sv};
constexpr std::array RUNNING = {"RUNNING"sv};
constexpr std::array UNFINISHED = {"PENDING"sv, "RUNNING"sv, "FAILED"sv};
constexpr std::array STALLED = {"RUNNING"sv, "FAILED"sv};
// Contains PENDING, the target of the job's retry, so that a job already waiting is matched and
// has its counters and times reset too.
constexpr std::array ANY_JOB = {"PENDING"sv, "RUNNING"sv, "SUCCEEDED"sv, "FAILED"sv, NEW_ROW};

// A name may stand here twice with different subjects, where one step moves a session and its job.
// The pair must stay unique, because the lookup returns the first match.
constexpr std::array RULES = {
    MoveRule{"start", Subject::Session, NEW, "Starting"},
    MoveRule{"to Recording", Subject::Session, STARTING, "Recording"},
    MoveRule{"start failed", Subject::Session, STARTING, "StartFailed"},
    MoveRule{"to Stopping", Subject::Session, RECORDING, "Stopping"},
    MoveRule{"queue merge", Subject::Session, STOPPING, "Processing"},
    MoveRule{"queue merge", Subject::Job, NEW, "PENDING"},
    MoveRule{"interrupt stop", Subject::Session, STOPPING, "Interrupted"},
    MoveRule{"interrupt", Subject::Session, ACTIVE, "Interrupted"},
    MoveRule{"claim", Subject::Job, PENDING, "RUNNING"},
    MoveRule{"complete", Subject::Session, PROCESSING, "Completed"},
    MoveRule{"complete", Subject::Job, UNFINISHED, "SUCCEEDED"},
    MoveRule{"fail attempt", Subject::Job, RUNNING, "PENDING"},
    MoveRule{"fail merge", Subject::Session, PROCESSING, "ProcessingFailed"},
    MoveRule{"fail merge", Subject::Job, RUNNING, "FAILED"},
    MoveRule{"unclaim", Subject::Job, RUNNING, "PENDING"},
    MoveRule{"requeue", Subject::Job, STALLED, "PENDING"},
    MoveRule{"retry", Subject::Session, RETRYABLE, "Processing"},
    MoveRule{"retry", Subject::Job, ANY_JOB, "PENDING"},
    MoveRule{"mark missing", Subject::Storage, LOCAL, "Missing"},
    MoveRule{"mark deleted", Subject::Storage, LOCAL, "Deleted"},
};

struct ObserverSlot {
  std::mutex mutex;
  std::uint64_t next_id = 0;
  // Each observer is stored with an id because std::function objects cannot be compared with each
  // other on removal.
  std::vector<std::pair<std::uint64_t, MoveObserver>> observers;
};

// The local static is built on first use, and its initialisation is thread-safe, so an observer
// may be installed before main starts.
ObserverSlot& observer_slot() {
  static ObserverSlot slot;
  return slot;
}

std::string_view table_of(Subject subject) {
  return subject == Subject::Job ? "processing_jobs" : "packing_sessions";
}

std::string_view column_of(Subject subject) {
  return subject == Subject::Storage ? "storage_status" : "status";
}

}  // namespace

std::string_view subject_text(Subject subject) {
  switch (subject) {
    case Subject::Session:
      return "session";
    case Subject::Storage:
      return "storage";
    case Subject::Job:
      return "job";
  }
  // Reached only with a value outside the enumerators.
  return "session";
}

std::span<const MoveRule> move_rules() {
  return RULES;
}

ObservedMoves::ObservedMoves(MoveObserver observer) {
  ObserverSlot& slot = observer_slot();
  std::lock_guard held(slot.mutex);
  id_ = slot.next_id++;
  slot.observers.emplace_back(id_, std::move(observer));
}

ObservedMoves::~ObservedMoves() {
  ObserverSlot& slot = observer_slot();
  std::lock_guard held(slot.mutex);
  // Removal goes by id, not position, so the guards may be destroyed in any order.
  std::erase_if(slot.observers, [this](const auto& entry) { return entry.first == id_; });
}

namespace detail {

void report(const MoveRule& rule, std::string_view from, std::int64_t rows) {
  if (rows <= 0) return;
  ObserverSlot& slot = observer_slot();
  // Held while the observers run, so they are called one at a time and none is removed halfway. An
  // observer that makes a move, or creates or destroys an ObservedMoves, would lock this mutex a
  // second time on the same thread.
  std::lock_guard held(slot.mutex);
  for (const auto& [id, observer] : slot.observers) {
    observer({rule.name, rule.subject, from, rule.to, rows});
  }
}

const MoveRule& rule(std::string_view name, Subject subject) {
  for (const MoveRule& candidate : RULES) {
    if (candidate.name == name && candidate.subject == subject) return candidate;
  }
  std::abort();
}

db::Result<std::int64_t> move_rows(db::Connection& connection, const MoveRule& rule,
                                   std::string_view set, const std::vector<db::Param>& set_params,
                                   std::string_view where,
                                   const std::vector<db::Param>& where_params) {
  // For "claim" with the set text "updated_at = ?" and the condition "id = ?", the text becomes:
  // UPDATE processing_jobs SET status = ?, updated_at = ? WHERE id = ? AND status = ?.
  const std::string_view column = column_of(rule.subject);
  std::string sql = "UPDATE ";
  sql.append(table_of(rule.subject)).append(" SET ").append(column).append(" = ?, ");
  sql.append(set).append(" WHERE ");
  if (!where.empty()) sql.append(where).append(" AND ");
  sql.append(column).append(" = ?");

  auto move_from = [&](std::string_view from) -> db::Result<std::int64_t> {
    std::vector<db::Param> params;
    params.reserve(set_params.size() + where_params.size() + 2);
    // The order must follow the placeholders: new status, set values, condition values, old
    // status. The first and last are the 2 added to the reserved size.
    params.emplace_back(rule.to);
    params.insert(params.end(), set_params.begin(), set_params.end());
    params.insert(params.end(), where_params.begin(), where_params.end());
    params.emplace_back(from);
    LUMETRA_TRY(std::int64_t changed, connection.execute(sql, params));
    report(rule, from, changed);
    return changed;
  };

  std::int64_t total = 0;
  // The first pass takes only an old status equal to the target, the second the others. For a
  // job's "retry", PENDING to PENDING runs first; if it ran after RUNNING to PENDING, the same job
  // would match again and count as 2. This holds whatever the order in the rule's array.
  for (bool self_first : {true, false}) {
    for (std::string_view from : rule.from) {
      if (from == NEW_ROW || (from == rule.to) != self_first) continue;
      // An error ends the loop; statements already run for earlier statuses stay in effect on the
      // connection and have been reported.
      LUMETRA_TRY(std::int64_t changed, move_from(from));
      total += changed;
    }
  }
  return total;
}

}  // namespace detail
}  // namespace lumetra::application::lifecycle
