#include "infrastructure/db/query_indexes.h"

#include <string_view>

namespace lumetra::db {
namespace {

// One CREATE INDEX IF NOT EXISTS per entry; each names the queries it serves.
constexpr std::string_view QUERY_INDEXES[] = {
    "",
};

}  // namespace

Result<void> ensure_query_indexes(const Pool& pool) {
  for (std::string_view statement : QUERY_INDEXES) {
    if (statement.empty()) continue;
    if (auto created = pool.execute_batch(statement); !created) return created;
  }
  return pool.execute_batch("PRAGMA optimize;");
}

}  // namespace lumetra::db
