/*
 * Checks the session search against a plain reference query over the same seven rows, then pins
 * order, paging limits, derived fields and access with fixed expectations. The reference reads the
 * pool directly and trims blank filters itself, so it does not depend on how the command builds
 * its SQL. It does no clamping of page or size, which is why out-of-range paging is tested apart
 * from it. Start times are text throughout, and both the filters and the order compare them as
 * text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/auth/access.h"
#include "base/text.h"
#include "commands/sessions.h"
#include "history_fixture.h"
#include "records/db_rows.h"

namespace lumetra::testing {
namespace {

using records::SearchSessionsRequest;
using records::SessionPage;

// The search as first written, with one fixed text whose conditions hold for
// every row when their filter is NULL: the results must not differ from it.
constexpr const char* REFERENCE_COUNT =
    "SELECT count(*) FROM packing_sessions WHERE (? IS NULL OR tracking_code = ?) AND (? IS NULL "
    "OR employee_code = ?) AND (? IS NULL OR workstation_code = ?) AND (? IS NULL OR status = ?) "
    "AND (? IS NULL OR started_at >= ?) AND (? IS NULL OR started_at < ?)";
// Takes the same twelve filter parameters as the count, followed by limit and offset. The
// conditions must stay equal in both texts, or total and items would describe different sets.
constexpr const char* REFERENCE_PAGE =
    "SELECT id, tracking_code, employee_code, workstation_code, status, started_at, ended_at, "
    "status = 'Completed' AND final_video_path IS NOT NULL AND storage_status = 'Local' AS "
    "has_final_video, duration_ms, file_size_bytes, storage_status, is_protected FROM "
    "packing_sessions WHERE (? IS NULL OR tracking_code = ?) AND (? IS NULL OR employee_code = ?) "
    "AND (? IS NULL OR workstation_code = ?) AND (? IS NULL OR status = ?) AND (? IS NULL OR "
    "started_at >= ?) AND (? IS NULL OR started_at < ?) ORDER BY started_at DESC LIMIT ? OFFSET ?";

// A plain function that has to be called by name. It covers the twelve columns of the reference
// page; a column added there needs a comparison here, or its differences pass unseen.
bool operator_equal(const records::SessionListItem& a, const records::SessionListItem& b) {
  return a.id == b.id && a.tracking_code == b.tracking_code && a.employee_code == b.employee_code &&
         a.workstation_code == b.workstation_code && a.status == b.status &&
         a.started_at == b.started_at && a.ended_at == b.ended_at &&
         a.has_final_video == b.has_final_video && a.duration_ms == b.duration_ms &&
         a.file_size_bytes == b.file_size_bytes && a.storage_status == b.storage_status &&
         a.is_protected == b.is_protected;
}

// Seven rows, each placed to catch one kind of mistake. Adding or changing one shifts the totals
// and id lists expected further down.
class SearchSessionsTest : public HistoryTest {
 protected:
  void SetUp() override {
    HistoryTest::SetUp();
    // Distinct start times, so that "newest first" is one order.
    insert({.id = "a",
            .tracking_code = "SPX1",
            .workstation_code = "BAN01",
            .started_at = "1700000000",
            .ended_at = "1700000060",
            .final_video_path = "/v/a.mp4",
            .duration_ms = 60000,
            .file_size_bytes = 1000});
    // One second before `c`, so the range from 1700000000 to 1700086400 ends exactly between the
    // two: `b` is in and `c` is out.
    insert({.id = "b",
            .status = "ProcessingFailed",
            .tracking_code = "SPX2",
            .workstation_code = "BAN01",
            .started_at = "1700086399"});
    // Completed and with a path, but Deleted from storage, so it must not count as having a final
    // video.
    insert({.id = "c",
            .tracking_code = "SPX2",
            .employee_code = "QL01",
            .workstation_code = "BAN02",
            .started_at = "1700086400",
            .final_video_path = "/v/c.mp4",
            .storage_status = "Deleted",
            .is_protected = true});
    // Differs from the code of `b` and `c` only in case, so a search that ignores case would
    // return one row too many.
    insert({.id = "d",
            .tracking_code = "spx2",
            .workstation_code = "BAN02",
            .started_at = "1700000001"});
    insert({.id = "e",
            .status = "Recording",
            .tracking_code = "SPX3",
            .workstation_code = "BAN03",
            .started_at = "1700090000"});
    // Nine digits: the smallest number but the greatest text, because "9" sorts after "1". It
    // therefore comes first in the newest-first order.
    insert({.id = "f",
            .tracking_code = "SPX4",
            .started_at = "999999999",
            .final_video_path = "/v/f.mp4"});
    // One second before the range that starts at 1700000000, so it tests the lower bound from
    // outside.
    insert({.id = "g",
            .tracking_code = "SPX5",
            .employee_code = "QL01",
            .workstation_code = "BAN02",
            .started_at = "1699999999",
            .storage_status = "Missing"});
    sign_in("NV01");
  }

  SessionPage reference(const SearchSessionsRequest& r, std::int64_t limit, std::int64_t offset) {
    // An absent filter, an empty one and one of blanks alone all become NULL, which switches that
    // condition off in the reference SQL.
    auto blank_to_null = [](const std::optional<std::string>& value) -> db::Param {
      if (!value) return nullptr;
      std::string trimmed(base::trim_white_space(*value));
      if (trimmed.empty()) return nullptr;
      return trimmed;
    };
    std::vector<db::Param> params;
    // The fields follow the order of the placeholders. Each is pushed twice, once for the IS NULL
    // test and once for the comparison, which makes twelve parameters.
    for (const auto* field :
         {&r.tracking_code, &r.employee_code, &r.workstation_code, &r.status, &r.from, &r.to}) {
      params.push_back(blank_to_null(*field));
      params.push_back(blank_to_null(*field));
    }
    SessionPage page;
    // The count has to run before limit and offset are added, since its SQL has no placeholders
    // for them. A failed query makes value() throw, which fails the test.
    page.total = static_cast<std::uint64_t>(pool().query_int64(REFERENCE_COUNT, params).value());
    params.emplace_back(limit);
    params.emplace_back(offset);
    page.items = pool().query_all(REFERENCE_PAGE, params, records::decode_session_list_row).value();
    return page;
  }
};

TEST_F(SearchSessionsTest, GivesTheRowsOfTheSingleStatementForEveryFilterMix) {
  struct Case {
    const char* name;
    SearchSessionsRequest request;
  };
  // In "all six" only `c` remains: its start 1700086400 is at least `from` and below `to`,
  // 1700086401. The page past the end skips (9 - 1) * 2 = 16 rows, so it is empty while the total
  // stays 7.
  const std::vector<Case> cases = {
      {"no filter", {.page = 1, .page_size = 25}},
      {"tracking code", {.tracking_code = "SPX2", .page = 1, .page_size = 25}},
      {"tracking code compared exactly", {.tracking_code = "spx2", .page = 1, .page_size = 25}},
      {"blanks trimmed", {.tracking_code = "  SPX2  ", .page = 1, .page_size = 25}},
      {"unicode blanks trimmed",
       {.tracking_code = "\u3000SPX2\u00a0\t", .page = 1, .page_size = 25}},
      {"only blanks filter nothing", {.tracking_code = "   ", .page = 1, .page_size = 25}},
      {"empty filters nothing", {.employee_code = "", .page = 1, .page_size = 25}},
      {"employee", {.employee_code = "QL01", .page = 1, .page_size = 25}},
      {"workstation", {.workstation_code = "BAN02", .page = 1, .page_size = 25}},
      {"status", {.status = "Completed", .page = 1, .page_size = 25}},
      {"unknown status", {.status = "Nope", .page = 1, .page_size = 25}},
      {"workstation and status",
       {.workstation_code = "BAN02", .status = "Completed", .page = 1, .page_size = 25}},
      {"all six",
       {.tracking_code = "SPX2",
        .employee_code = "QL01",
        .workstation_code = "BAN02",
        .status = "Completed",
        .from = "1700086400",
        .to = "1700086401",
        .page = 1,
        .page_size = 25}},
      {"one day: from inclusive, to exclusive",
       {.from = "1700000000", .to = "1700086400", .page = 1, .page_size = 25}},
      {"from equal to to", {.from = "1700000000", .to = "1700000000", .page = 1, .page_size = 25}},
      {"nine-digit from sorts as text", {.from = "999999999", .page = 1, .page_size = 25}},
      {"to alone", {.to = "1700000001", .page = 1, .page_size = 25}},
      {"second page", {.page = 2, .page_size = 2}},
      {"page past the end", {.page = 9, .page_size = 2}},
      {"employee with a range",
       {.employee_code = "NV01",
        .from = "1700000000",
        .to = "1700090000",
        .page = 1,
        .page_size = 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = commands::search_sessions(state(), c.request);
    ASSERT_TRUE(page.has_value()) << page.error();
    const std::int64_t size = c.request.page_size;
    // Each case has a page of at least 1 and a size that the command leaves as it is, so the
    // offset follows directly: page 2 of size 2 skips 2 rows.
    const SessionPage expected = reference(c.request, size, (c.request.page - 1) * size);
    EXPECT_EQ(page->total, expected.total);
    EXPECT_EQ(page->page, c.request.page);
    EXPECT_EQ(page->page_size, c.request.page_size);
    // Fatal on a mismatch, because the loop indexes both lists up to the expected size.
    ASSERT_EQ(page->items.size(), expected.items.size());
    for (std::size_t i = 0; i < expected.items.size(); ++i) {
      EXPECT_TRUE(operator_equal(page->items[i], expected.items[i])) << "item " << i;
    }
  }
}

TEST_F(SearchSessionsTest, FiltersAndOrderKeepTheTextRulesOfStartTimes) {
  // Takes the request by value and overwrites its paging; 25 is more than the seven rows, so the
  // ids returned are the full result.
  auto ids = [&](SearchSessionsRequest request) {
    request.page = 1;
    request.page_size = 25;
    std::vector<std::string> out;
    const SessionPage page = commands::search_sessions(state(), request).value();
    for (const auto& item : page.items) {
      out.push_back(item.id);
    }
    return out;
  };
  // Newest first, by text: "999999999" sorts after every ten-digit time.
  EXPECT_EQ(ids({}), (std::vector<std::string>{"f", "e", "c", "b", "d", "a", "g"}));
  // `f` drops out because "999999999" is above the upper bound as text, `c` because it equals that
  // bound.
  EXPECT_EQ(ids({.from = "1700000000", .to = "1700086400"}),
            (std::vector<std::string>{"b", "d", "a"}));
  // The ten-digit times start with 1 and so sort below this bound, which leaves only `f`, equal to
  // it.
  EXPECT_EQ(ids({.from = "999999999"}), (std::vector<std::string>{"f"}));
  EXPECT_EQ(ids({.tracking_code = "  SPX2  "}), (std::vector<std::string>{"c", "b"}));
}

TEST_F(SearchSessionsTest, PagingBounds) {
  struct Case {
    std::uint32_t page, page_size;
    std::uint32_t effective_page, effective_size;
    std::size_t items;
  };
  // Page 0 becomes 1, size 0 becomes 1 and size 500 becomes 100. Page 3 of size 3 skips six rows
  // and finds one. The last case skips 4294967294 * 100 rows, which does not fit in 32 bits; a
  // wrapped offset could bring rows back.
  for (const Case& c : std::vector<Case>{{0, 3, 1, 3, 3},
                                         {1, 0, 1, 1, 1},
                                         {1, 500, 1, 100, 7},
                                         {3, 3, 3, 3, 1},
                                         {4294967295u, 100, 4294967295u, 100, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.page << "/" << c.page_size);
    auto page = commands::search_sessions(state(), {.page = c.page, .page_size = c.page_size});
    ASSERT_TRUE(page.has_value()) << page.error();
    EXPECT_EQ(page->page, c.effective_page);
    EXPECT_EQ(page->page_size, c.effective_size);
    EXPECT_EQ(page->items.size(), c.items);
    EXPECT_EQ(page->total, 7u);
  }
}

TEST_F(SearchSessionsTest, FinalVideoFlagAndAbsentValues) {
  auto page = commands::search_sessions(state(), {.page = 1, .page_size = 25}).value();
  auto item = [&](const std::string& id) {
    for (const auto& i : page.items)
      if (i.id == id) return i;
    // Notes the failure and returns an empty item, so the remaining checks still run.
    ADD_FAILURE() << "no item " << id;
    return records::SessionListItem{};
  };
  EXPECT_TRUE(item("a").has_final_video);
  EXPECT_FALSE(item("c").has_final_video);  // Deleted
  EXPECT_FALSE(item("g").has_final_video);  // Missing, and no path
  EXPECT_FALSE(item("b").has_final_video);  // not Completed
  EXPECT_TRUE(item("c").is_protected);
  EXPECT_EQ(item("a").duration_ms, 60000);
  // `e` was inserted without these values; a NULL has to arrive as an absent value, not as zero or
  // empty text.
  EXPECT_EQ(item("e").ended_at, std::nullopt);
  EXPECT_EQ(item("e").duration_ms, std::nullopt);
  EXPECT_EQ(item("e").file_size_bytes, std::nullopt);
}

TEST_F(SearchSessionsTest, AnUnreadableRowFailsTheWholePage) {
  // SQLite keeps a blob as a blob even in a text column, so the row is stored but its code cannot
  // be read as text. `g` sorts last, so six good rows come before it and still none are returned.
  ASSERT_TRUE(pool().execute("UPDATE packing_sessions SET tracking_code = X'00' WHERE id = 'g'"));
  auto page = commands::search_sessions(state(), {.page = 1, .page_size = 25});
  ASSERT_FALSE(page.has_value());
  EXPECT_EQ(page.error(), application::STORAGE_FAILURE_TEXT);
}

TEST_F(SearchSessionsTest, EveryActiveRoleMaySearchNobodyElse) {
  for (const char* code : {"AD01", "QL01", "NV01"}) {
    sign_in(code);
    EXPECT_TRUE(commands::search_sessions(state(), {.page = 1, .page_size = 1}).has_value())
        << code;
  }
  // NV01 is still signed in from the last turn of the loop. The refusal shows that the active flag
  // is looked up at each call, not remembered from the sign-in.
  ASSERT_TRUE(pool().execute("UPDATE employees SET is_active = 0 WHERE employee_code = 'NV01'"));
  EXPECT_EQ(commands::search_sessions(state(), {.page = 1, .page_size = 1}).error(),
            "UNAUTHORIZED");
  state().signed_in_employee->sign_out();
  EXPECT_EQ(commands::search_sessions(state(), {.page = 1, .page_size = 1}).error(),
            "UNAUTHORIZED");
}

}  // namespace
}  // namespace lumetra::testing
