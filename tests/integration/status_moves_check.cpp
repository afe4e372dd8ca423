// Linked into every integration test program: each status move that a test
// makes the program do must be listed in docs/recording.md.

#include "support/status_moves.h"

namespace {

const bool installed = [] {
  lumetra::testing::check_status_moves_against_document();
  return true;
}();

}  // namespace
