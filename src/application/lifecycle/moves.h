#pragma once
// The moves that the program makes between statuses, as one table, and the
// compare-and-set that every move runs through. A move names the statuses it
// leaves from; its update matches only rows still in one of them, so a row
// that another writer moved first, or one in a status the move does not leave
// from, is not touched. Every move that changed rows is told to the observer,
// if one is installed (the tests check the program's moves against the table
// in docs/recording.md that way).

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/db/connection.h"
#include "infrastructure/db/error.h"
#include "infrastructure/db/param.h"

namespace lumetra::application::lifecycle {

// Which status column a move changes.
enum class Subject {
  Session,  // packing_sessions.status
  Storage,  // packing_sessions.storage_status
  Job,      // processing_jobs.status
};

std::string_view subject_text(Subject subject);

// The `from` of a move that creates its row.
inline constexpr std::string_view NEW_ROW = "(new)";

struct MoveRule {
  std::string_view name;
  Subject subject;
  std::span<const std::string_view> from;  // NEW_ROW: the move inserts the row
  std::string_view to;
};

// Every move the program makes, one entry per name and subject.
std::span<const MoveRule> move_rules();

// One move that changed rows: `rows` rows went from `from` to `to`.
struct ObservedMove {
  std::string_view name;
  Subject subject;
  std::string_view from;
  std::string_view to;
  std::int64_t rows = 0;
};

using MoveObserver = std::function<void(const ObservedMove&)>;

// Installs `observer` for as long as the value lives (the program installs
// none). Called from whichever thread makes the move, inside the mover's
// transaction, so a move that is later rolled back is seen too; an observer
// must not make moves itself.
class ObservedMoves {
 public:
  explicit ObservedMoves(MoveObserver observer);
  ~ObservedMoves();
  ObservedMoves(const ObservedMoves&) = delete;
  ObservedMoves& operator=(const ObservedMoves&) = delete;

 private:
  std::uint64_t id_ = 0;
};

namespace detail {

// Tells the observer about a move that changed rows.
void report(const MoveRule& rule, std::string_view from, std::int64_t rows);

// The rule of that name and subject; a name missing from the table is a
// programming error and ends the program.
const MoveRule& rule(std::string_view name, Subject subject);

// Runs "UPDATE <table> SET <status column> = <to>, <set> WHERE <where> AND
// <status column> = <from>" once per `from` of the rule (a `from` equal to
// `to` first, so that rows moved by this call are not matched twice) and
// returns the rows changed in total. `set` must not be empty; `where` may be
// (every row of the table). The parameters bind `set`'s, then `where`'s.
db::Result<std::int64_t> move_rows(db::Connection& connection, const MoveRule& rule,
                                   std::string_view set, const std::vector<db::Param>& set_params,
                                   std::string_view where,
                                   const std::vector<db::Param>& where_params);

}  // namespace detail
}  // namespace lumetra::application::lifecycle
