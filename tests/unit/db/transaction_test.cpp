// The transaction guard and the compare-and-set helper.

#include "infrastructure/db/transaction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "infrastructure/db/database.h"
#include "support/temp_dir.h"

namespace lumetra::db {
namespace {

using namespace std::chrono_literals;

class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.path() / "data");
    auto pool = open_database(dir_.path());
    ASSERT_TRUE(pool) << pool.error().message;
    pool_.emplace(std::move(*pool));
    ASSERT_TRUE(
        pool_->execute_batch("CREATE TABLE jobs (id TEXT PRIMARY KEY, status TEXT NOT NULL);"
                             "INSERT INTO jobs VALUES ('a', 'PENDING'), ('b', 'PENDING');"));
  }

  std::int64_t count(const char* where) {
    return pool_->query_int64(std::string("SELECT count(*) FROM jobs WHERE ") + where).value();
  }

  testing::TempDir dir_;
  std::optional<Pool> pool_;
};

TEST_F(TransactionTest, RollsBackWhenNotCommitted) {
  {
    auto tx = Transaction::begin(*pool_);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(tx->connection().execute("DELETE FROM jobs"));
    EXPECT_TRUE(tx->active());
  }
  EXPECT_EQ(count("1"), 2);
}

TEST_F(TransactionTest, CommitKeepsTheChanges) {
  auto tx = Transaction::begin_immediate(*pool_);
  ASSERT_TRUE(tx);
  ASSERT_TRUE(tx->connection().execute("DELETE FROM jobs WHERE id = ?", {"a"}));
  ASSERT_TRUE(tx->commit());
  EXPECT_FALSE(tx->active());
  EXPECT_EQ(count("1"), 1);
}

TEST_F(TransactionTest, ImmediateTakesTheWriteLockAtOnce) {
  auto first = Transaction::begin_immediate(*pool_);
  ASSERT_TRUE(first);
  // A second writer on a connection with a short busy timeout gives up.
  ConnectOptions options;
  options.path = database_path(dir_.path());
  options.busy_timeout = 20ms;
  auto other = Connection::open(options);
  ASSERT_TRUE(other);
  auto second = Transaction::begin_immediate(*other);
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().is_busy());
  // Readers are not blocked by the writer.
  EXPECT_EQ(other->query_int64("SELECT count(*) FROM jobs").value(), 2);
  ASSERT_TRUE(first->rollback());
  EXPECT_TRUE(Transaction::begin_immediate(*other));
}

TEST_F(TransactionTest, CompareAndSetMustChangeExactlyOneRow) {
  constexpr const char* CLAIM = "UPDATE jobs SET status = 'RUNNING' WHERE status = ?";
  auto tx = Transaction::begin(*pool_);
  ASSERT_TRUE(tx);
  auto& connection = tx->connection();
  // Two rows match: refused (and the caller rolls back).
  auto two = connection.execute_expect_one_row(CLAIM, {"PENDING"});
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error().kind, ErrorKind::RowCount);
  EXPECT_EQ(two.error().message, "expected one changed row, 2 were changed");
  ASSERT_TRUE(tx->rollback());

  ASSERT_TRUE(pool_->execute_expect_one_row(
      "UPDATE jobs SET status = 'RUNNING' WHERE id = ? AND status = ?", {"a", "PENDING"}));
  // The same guarded change again finds no row in the expected status.
  auto again = pool_->execute_expect_one_row(
      "UPDATE jobs SET status = 'RUNNING' WHERE id = ? AND status = ?", {"a", "PENDING"},
      "job claim did not affect one row");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "job claim did not affect one row");
  EXPECT_EQ(count("status = 'RUNNING'"), 1);
}

TEST_F(TransactionTest, AFailedStatementLeavesTheGuardInCharge) {
  {
    auto tx = Transaction::begin(*pool_);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(tx->connection().execute("UPDATE jobs SET status = 'X' WHERE id = 'a'"));
    auto duplicate = tx->connection().execute("INSERT INTO jobs VALUES ('b', 'PENDING')");
    ASSERT_FALSE(duplicate);
    EXPECT_TRUE(duplicate.error().is_unique_violation());
  }
  EXPECT_EQ(count("status = 'X'"), 0);
}

}  // namespace
}  // namespace lumetra::db
