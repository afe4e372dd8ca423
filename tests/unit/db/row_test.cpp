// Reading result columns: strict storage classes, names, NULLs and parameters.

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

#include "infrastructure/db/connection.h"
#include "support/temp_dir.h"

namespace lumetra::db {
namespace {

class RowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConnectOptions options;
    options.path = dir_.path() / "rows.db";
    auto opened = Connection::open(options);
    ASSERT_TRUE(opened) << opened.error().message;
    connection_.emplace(std::move(*opened));
  }

  // Runs `select` (one row) and hands the row to `check`.
  template <class Check>
  void with_row(const std::string& select, Check check) {
    auto result = connection_->query_one(select, {}, [&](const Row& row) -> Result<int> {
      check(row);
      return 0;
    });
    ASSERT_TRUE(result) << result.error().message;
  }

  testing::TempDir dir_;
  std::optional<Connection> connection_;
};

constexpr const char* ROW =
    "SELECT 'abc' AS t, 42 AS i, 1.5 AS r, NULL AS n, x'0102' AS b, 0 AS zero, -7 AS neg";

TEST_F(RowTest, AcceptsOnlyTheStorageClassOfEachReader) {
  struct Case {
    const char* column;
    bool text, int64, boolean, optional_text, optional_int64, blob;
  };
  // Which readers accept each column.
  const Case cases[] = {
      {"t", true, false, false, true, false, false},
      {"i", false, true, true, false, true, false},
      {"r", false, false, false, false, false, false},
      {"n", false, false, false, true, true, false},
      {"b", false, false, false, false, false, true},
  };
  with_row(ROW, [&](const Row& row) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.column);
      EXPECT_EQ(row.text(c.column).has_value(), c.text);
      EXPECT_EQ(row.int64(c.column).has_value(), c.int64);
      EXPECT_EQ(row.boolean(c.column).has_value(), c.boolean);
      EXPECT_EQ(row.optional_text(c.column).has_value(), c.optional_text);
      EXPECT_EQ(row.optional_int64(c.column).has_value(), c.optional_int64);
      EXPECT_EQ(row.blob(c.column).has_value(), c.blob);
    }
  });
}

TEST_F(RowTest, ConvertsValuesAndNamesTheProblem) {
  with_row(ROW, [](const Row& row) {
    EXPECT_EQ(row.text("t").value(), "abc");
    EXPECT_EQ(row.int64("i").value(), 42);
    EXPECT_EQ(row.int64("neg").value(), -7);
    EXPECT_TRUE(row.boolean("i").value());
    EXPECT_FALSE(row.boolean("zero").value());
    EXPECT_EQ(row.optional_text("n").value(), std::nullopt);
    EXPECT_EQ(row.optional_text("t").value(), "abc");
    EXPECT_EQ(row.optional_int64("i").value(), 42);
    EXPECT_EQ(row.blob("b").value(), (Blob{1, 2}));
    EXPECT_EQ(row.int64(1).value(), 42);

    EXPECT_EQ(row.int64("t").error().kind, ErrorKind::Decode);
    EXPECT_EQ(row.int64("t").error().message, "column `t`: expected INTEGER, found TEXT");
    EXPECT_EQ(row.text("n").error().message, "column `n` is NULL where a value is required");
    EXPECT_EQ(row.text("missing").error().message, "no column named `missing` in the result row");
    EXPECT_EQ(row.text("T").error().kind, ErrorKind::Decode);  // names are case-sensitive
    EXPECT_FALSE(row.text(99));
  });
}

TEST_F(RowTest, RejectsTextThatIsNotUtf8) {
  with_row("SELECT CAST(x'61ff62' AS TEXT) AS bad", [](const Row& row) {
    EXPECT_EQ(row.text("bad").error().message, "column `bad` holds text that is not valid UTF-8");
  });
}

TEST_F(RowTest, BindsParametersByPosition) {
  const std::optional<std::string> none;
  const std::optional<std::int64_t> seven = 7;
  auto row = connection_->query_one(
      "SELECT typeof(?1) || typeof(?2) || typeof(?3) || typeof(?4) || typeof(?5) || typeof(?6), "
      "?2, ?3, ?4",
      {none, seven, true, std::string_view("text"), Blob{9}, nullptr},
      [](const Row& r) -> Result<std::string> {
        LUMETRA_TRY(std::string types, r.text(0));
        LUMETRA_TRY(std::int64_t a, r.int64(1));
        LUMETRA_TRY(std::int64_t b, r.int64(2));
        LUMETRA_TRY(std::string c, r.text(3));
        return types + "|" + std::to_string(a) + "|" + std::to_string(b) + "|" + c;
      });
  ASSERT_TRUE(row) << row.error().message;
  EXPECT_EQ(*row, "nullintegerintegertextblobnull|7|1|text");

  // Empty values keep their kind: an empty text or blob is not NULL.
  auto empty = connection_->query_one("SELECT typeof(?1) || typeof(?2) || typeof(?3), length(?2)",
                                      {std::string(), Blob{}, std::span<const std::uint8_t>()},
                                      [](const Row& r) -> Result<std::string> {
                                        LUMETRA_TRY(std::string types, r.text(0));
                                        LUMETRA_TRY(std::int64_t length, r.int64(1));
                                        return types + "|" + std::to_string(length);
                                      });
  ASSERT_TRUE(empty) << empty.error().message;
  EXPECT_EQ(*empty, "textblobblob|0");

  auto wrong_count = connection_->execute("SELECT ?, ?", {1});
  ASSERT_FALSE(wrong_count);
  EXPECT_EQ(wrong_count.error().message, "statement takes 2 parameters, 1 were given");
}

// run_with binds borrowed and owned values alike, stores them whole, and keeps
// an empty text a text; a wrong count fails as bind() does.
TEST_F(RowTest, RunWithBindsBorrowedTexts) {
  ASSERT_TRUE(connection_->execute_batch("CREATE TABLE t (a, b, c, d, e)"));
  auto insert = connection_->prepare("INSERT INTO t VALUES (?, ?, ?, ?, ?)");
  ASSERT_TRUE(insert) << insert.error().message;
  const std::optional<std::string> none;
  for (std::string text : {"Áo thun", "a longer text than a short string holds"}) {
    auto ran = insert->run_with({Param::borrowed(text), Param::borrowed(std::string_view()),
                                 Param::borrowed(none), std::string("owned"), 3});
    ASSERT_TRUE(ran) << ran.error().message;
  }
  auto rows = connection_->query_all(
      "SELECT a || '|' || typeof(b) || length(b) || '|' || typeof(c) || '|' || d || e AS v "
      "FROM t ORDER BY rowid",
      {}, [](const Row& r) { return r.text("v"); });
  ASSERT_TRUE(rows) << rows.error().message;
  EXPECT_EQ(*rows, (std::vector<std::string>{
                       "Áo thun|text0|null|owned3",
                       "a longer text than a short string holds|text0|null|owned3"}));
  auto wrong_count = insert->run_with({1});
  ASSERT_FALSE(wrong_count);
  EXPECT_EQ(wrong_count.error().message, "statement takes 5 parameters, 1 were given");
}

TEST_F(RowTest, QueryHelpersKeepRowOrderAndFailWholeOnOneBadRow) {
  ASSERT_TRUE(
      connection_->execute_batch("CREATE TABLE t (v); INSERT INTO t VALUES (3), (1), (2);"));
  auto all = connection_->query_all("SELECT v FROM t ORDER BY v", {},
                                    [](const Row& r) { return r.int64("v"); });
  ASSERT_TRUE(all);
  EXPECT_EQ(*all, (std::vector<std::int64_t>{1, 2, 3}));

  ASSERT_TRUE(connection_->execute("INSERT INTO t VALUES ('x')"));
  auto mixed =
      connection_->query_all("SELECT v FROM t", {}, [](const Row& r) { return r.int64("v"); });
  ASSERT_FALSE(mixed);
  EXPECT_EQ(mixed.error().kind, ErrorKind::Decode);

  auto none = connection_->query_optional("SELECT v FROM t WHERE 0", {},
                                          [](const Row& r) { return r.int64("v"); });
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  EXPECT_FALSE(connection_->query_one("SELECT v FROM t WHERE 0", {},
                                      [](const Row& r) { return r.int64("v"); }));
  EXPECT_EQ(connection_->query_int64("SELECT count(*) FROM t").value(), 4);
}

TEST_F(RowTest, PrepareRefusesASecondStatement) {
  auto two = connection_->execute("SELECT 1; SELECT 2");
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error().kind, ErrorKind::Configuration);
  EXPECT_TRUE(connection_->execute("SELECT 1;  "));
}

}  // namespace
}  // namespace lumetra::db
