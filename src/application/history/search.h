#pragma once
// The read side of the session history: one page of sessions, newest first,
// matching up to six optional filters, with the number of all matches.
//
// The statements are put together from fixed fragments, one per filter that
// is present, so that each combination can use its index; a condition of the
// form "? IS NULL OR column = ?" would hide every index from SQLite's planner.
// Filter values are only ever bound, never written into the text.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "infrastructure/db/param.h"
#include "infrastructure/db/pool.h"
#include "records/requests.h"
#include "records/results.h"

namespace lumetra::application {

inline constexpr std::uint32_t MAX_PAGE_SIZE = 100;

// The two statements of one search and what is bound to them: `filter_params`
// to the count, then `filter_params` followed by the limit and the offset to
// the page.
struct SessionSearchQuery {
  std::string count_sql;
  std::string page_sql;
  std::vector<db::Param> filter_params;
  std::int64_t limit = 1;
  std::int64_t offset = 0;
  std::uint32_t page = 1;       // the effective page
  std::uint32_t page_size = 1;  // the effective page size
};

// Trims each filter (Unicode white space); a blank filter is no filter.
// Page 0 is page 1; page size 0 is 1, and at most MAX_PAGE_SIZE.
SessionSearchQuery build_session_search(const records::SearchSessionsRequest& request);

// Runs the count, then the page statement, outside any transaction.
// Any database failure, a row that cannot be read included, gives the storage
// failure text and no partial page.
std::expected<records::SessionPage, std::string> search_sessions(
    const db::Pool& pool, const records::SearchSessionsRequest& request);

}  // namespace lumetra::application
