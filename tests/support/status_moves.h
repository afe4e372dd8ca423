#pragma once
// The status moves that docs/recording.md lists, read from the document at
// test time, and a check that every move the program makes while a test
// runs is one of them.

#include <set>
#include <string>
#include <tuple>

namespace lumetra::testing {

struct DocumentedMove {
  std::string name;
  std::string column;  // session, storage or job
  std::string from;    // one status, or "(new)"
  std::string to;
  friend auto operator<=>(const DocumentedMove&, const DocumentedMove&) = default;
};

// One entry per listed `from`; empty when the table cannot be found.
std::set<DocumentedMove> documented_moves();

// The moves of the lifecycle module's own table, one entry per `from`.
std::set<DocumentedMove> programmed_moves();

// Installs, for the whole test program, an observer that fails the running
// test on every status move the table does not list.
void check_status_moves_against_document();

}  // namespace lumetra::testing
