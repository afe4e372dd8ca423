/*
 * Turns a search request into two SQL statements over packing_sessions, a count and one page, and
 * runs them. build_session_search does no database work: both statements share one WHERE clause,
 * and the values travel apart from the SQL as bound parameters. search_sessions runs the count
 * first and the page second, and returns both in one SessionPage.
 */
#include "application/history/search.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "application/auth/access.h"
#include "base/text.h"
#include "records/db_rows.h"

namespace lumetra::application {
namespace {

constexpr std::string_view PAGE_COLUMNS =
    "SELECT id, tracking_code, employee_code, workstation_code, status, started_at, ended_at, "
    "status = 'Completed' AND final_video_path IS NOT NULL AND storage_status = 'Local' AS "
    "has_final_video, duration_ms, file_size_bytes, storage_status, is_protected "
    "FROM packing_sessions";

// One fragment per filter, in the request's order. started_at is TEXT and the
// bounds are bound as text, so the comparisons are text comparisons.
struct FilterFragment {
  std::optional<std::string> records::SearchSessionsRequest::*field;
  std::string_view condition;
};

// The from bound is inclusive and the to bound exclusive, so two ranges that meet at a boundary do
// not share a session.
constexpr FilterFragment FILTERS[] = {
    {&records::SearchSessionsRequest::tracking_code, "tracking_code = ?"},
    {&records::SearchSessionsRequest::employee_code, "employee_code = ?"},
    {&records::SearchSessionsRequest::workstation_code, "workstation_code = ?"},
    {&records::SearchSessionsRequest::status, "status = ?"},
    {&records::SearchSessionsRequest::from, "started_at >= ?"},
    {&records::SearchSessionsRequest::to, "started_at < ?"},
};

}  // namespace

SessionSearchQuery build_session_search(const records::SearchSessionsRequest& request) {
  SessionSearchQuery query;
  std::string where;
  for (const FilterFragment& filter : FILTERS) {
    const std::optional<std::string>& value = request.*(filter.field);
    if (!value) continue;
    const std::string_view trimmed = base::trim_white_space(*value);
    if (trimmed.empty()) continue;
    where += where.empty() ? " WHERE " : " AND ";
    where += filter.condition;
    // Added in the same step as its condition, so values and placeholders keep the same order.
    // Employee and from give WHERE employee_code = ? AND started_at >= ? with two values.
    query.filter_params.emplace_back(std::string(trimmed));
  }

  query.page = request.page == 0 ? 1 : request.page;
  query.page_size = request.page_size == 0 ? 1 : std::min(request.page_size, MAX_PAGE_SIZE);
  query.limit = query.page_size;
  // Widened first so that the product is computed in 64 bits. Page 3 with 20 rows a page skips (3
  // - 1) * 20 = 40 rows.
  query.offset = (static_cast<std::int64_t>(query.page) - 1) * query.page_size;

  query.count_sql = "SELECT count(*) FROM packing_sessions" + where;
  query.page_sql = std::string(PAGE_COLUMNS) + where + " ORDER BY started_at DESC LIMIT ? OFFSET ?";
  return query;
}

std::expected<records::SessionPage, std::string> search_sessions(
    const db::Pool& pool, const records::SearchSessionsRequest& request) {
  const SessionSearchQuery query = build_session_search(request);
  const auto storage_failure = [] { return std::unexpected(std::string(STORAGE_FAILURE_TEXT)); };

  // Both statements on one leased connection, outside any transaction: each
  // reads its own snapshot, so a session changed in between can make the
  // total disagree with the page, as with two connections.
  auto lease = pool.acquire();
  if (!lease) return storage_failure();
  auto total = (*lease)->query_int64(query.count_sql, query.filter_params);
  // The total is converted to an unsigned type below, so a negative one is refused first.
  if (!total || *total < 0) return storage_failure();

  // The limit and offset go last, matching the end of page_sql; the count takes the filter values
  // alone.
  std::vector<db::Param> page_params = query.filter_params;
  page_params.emplace_back(query.limit);
  page_params.emplace_back(query.offset);
  auto items = (*lease)->query_all(query.page_sql, page_params, records::decode_session_list_row);
  if (!items) return storage_failure();

  return records::SessionPage{.items = std::move(*items),
                              .page = query.page,
                              .page_size = query.page_size,
                              .total = static_cast<std::uint64_t>(*total)};
}

}  // namespace lumetra::application
