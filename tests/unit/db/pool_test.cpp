// The connection pool: arrival order, the acquire limit, and connections
// closed by the idle and lifetime limits.

#include "infrastructure/db/pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "infrastructure/db/database.h"
#include "support/temp_dir.h"

namespace lumetra::db {
namespace {

using namespace std::chrono_literals;

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(dir_.path() / "data"); }

  Pool open(PoolOptions options) {
    auto pool = open_database(dir_.path(), options);
    EXPECT_TRUE(pool) << pool.error().message;
    return std::move(*pool);
  }

  // Polls `condition` for a few seconds; the limits under test are far shorter.
  template <class Condition>
  static bool eventually(Condition condition) {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < give_up) {
      if (condition()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return condition();
  }

  testing::TempDir dir_;
};

TEST_F(PoolTest, OpeningLeavesOneIdleConnectionAndReusesIt) {
  Pool pool = open({});
  EXPECT_EQ(pool.stats().open, 1u);
  EXPECT_EQ(pool.stats().idle, 1u);
  {
    auto lease = pool.acquire();
    ASSERT_TRUE(lease);
    EXPECT_EQ(pool.stats().idle, 0u);
    EXPECT_EQ(pool.stats().open, 1u);
  }
  EXPECT_EQ(pool.stats().idle, 1u);
  Pool copy = pool;  // a handle to the same connections
  EXPECT_EQ(copy.stats().open, 1u);
}

TEST_F(PoolTest, OpensUpToTheMaximumAndNoMore) {
  PoolOptions options;
  options.max_connections = 3;
  options.acquire_timeout = 50ms;
  Pool pool = open(options);
  std::vector<Lease> leases;
  for (int i = 0; i < 3; ++i) {
    auto lease = pool.acquire();
    ASSERT_TRUE(lease) << lease.error().message;
    leases.push_back(std::move(*lease));
  }
  EXPECT_EQ(pool.stats().open, 3u);
  auto fourth = pool.acquire();
  ASSERT_FALSE(fourth);
  EXPECT_EQ(fourth.error().kind, ErrorKind::PoolTimedOut);
  EXPECT_EQ(pool.stats().waiting, 0u);  // the timed-out caller left the queue
  leases.pop_back();
  EXPECT_TRUE(pool.acquire());
}

TEST_F(PoolTest, WaitersAreServedInArrivalOrder) {
  PoolOptions options;
  options.max_connections = 1;
  Pool pool = open(options);
  std::optional<Lease> held(*pool.acquire());

  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread> waiters;
  constexpr int WAITERS = 5;
  for (int i = 0; i < WAITERS; ++i) {
    waiters.emplace_back([&, i] {
      auto lease = pool.acquire();
      std::lock_guard lock(mutex);
      if (lease) order.push_back(i);
    });
    // Start the next one only once this one is queued, so arrival order is known.
    ASSERT_TRUE(eventually([&] { return pool.stats().waiting == static_cast<size_t>(i + 1); }));
  }
  held.reset();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(PoolTest, ATimedOutWaiterDoesNotHoldUpThoseBehindIt) {
  PoolOptions options;
  options.max_connections = 1;
  options.acquire_timeout = 100ms;
  Pool pool = open(options);
  std::optional<Lease> held(*pool.acquire());
  auto first = pool.acquire();  // times out while the connection is held
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().message, "pool timed out while waiting for an open connection");
  held.reset();
  EXPECT_TRUE(pool.acquire());
}

TEST_F(PoolTest, IdleConnectionsAreClosedAfterTheIdleLimit) {
  PoolOptions options;
  options.idle_timeout = 20ms;
  Pool pool = open(options);
  EXPECT_TRUE(eventually([&] { return pool.stats().open == 0; }));
  EXPECT_TRUE(pool.acquire());  // a new one is opened on demand
}

TEST_F(PoolTest, ConnectionsPastTheirLifetimeAreNotReturned) {
  PoolOptions options;
  options.max_lifetime = 20ms;
  Pool pool = open(options);
  {
    auto lease = pool.acquire();
    ASSERT_TRUE(lease);
    std::this_thread::sleep_for(40ms);
  }
  EXPECT_EQ(pool.stats().idle, 0u);
  EXPECT_EQ(pool.stats().open, 0u);
}

TEST_F(PoolTest, ALeaseGivesBackItsConnectionWithoutAnOpenTransaction) {
  PoolOptions options;
  options.max_connections = 1;
  Pool pool = open(options);
  {
    auto lease = pool.acquire();
    ASSERT_TRUE(
        lease->connection().execute_batch("CREATE TABLE t (v); BEGIN; INSERT INTO t VALUES (1);"));
  }
  auto lease = pool.acquire();
  EXPECT_FALSE(lease->connection().in_transaction());
  EXPECT_EQ(lease->connection().query_int64("SELECT count(*) FROM t").value(), 0);
}

TEST_F(PoolTest, OpeningFailsWhenTheFolderIsAFile) {
  testing::TempDir other;
  testing::write_file(other.path() / "data", "not a folder");  // ENOTDIR under it
  auto pool = open_database(other.path());
  ASSERT_FALSE(pool);
  EXPECT_EQ(pool.error().kind, ErrorKind::Sqlite);
}

TEST_F(PoolTest, AReadOnlyPoolReadsWithoutChangingTheFile) {
  const std::filesystem::path file = dir_.path() / "copy.db";
  {
    ConnectOptions writer;
    writer.path = file;
    writer.journal_mode = "DELETE";
    auto pool = Pool::open(writer);
    ASSERT_TRUE(pool) << pool.error().message;
    ASSERT_TRUE(pool->execute_batch("CREATE TABLE t (x); INSERT INTO t VALUES (1);"));
  }
  ConnectOptions reader;
  reader.path = file;
  reader.read_only = true;  // its WAL default is not applied
  auto pool = Pool::open(reader);
  ASSERT_TRUE(pool) << pool.error().message;
  EXPECT_EQ(pool->query_int64("SELECT count(*) FROM t").value_or(-1), 1);
  EXPECT_FALSE(pool->execute("INSERT INTO t VALUES (2)"));
  auto mode =
      pool->query_one("PRAGMA journal_mode", {}, [](const Row& row) { return row.text(0); });
  ASSERT_TRUE(mode);
  EXPECT_EQ(*mode, "delete");

  reader.path = dir_.path() / "missing.db";
  EXPECT_FALSE(Pool::open(reader));
  EXPECT_FALSE(std::filesystem::exists(reader.path));
}

TEST(DatabaseLocation, BuildsThePathAndTheConnectionText) {
  EXPECT_EQ(database_path("/srv/Corvantis"), std::filesystem::path("/srv/Corvantis/data/app.db"));
  EXPECT_EQ(connection_url("C:\\ProgramData\\Corvantis\\data\\app.db"),
            "sqlite://C:/ProgramData/Corvantis/data/app.db");
  EXPECT_EQ(connection_url("/var/lib/Corvantis/data/app.db"),
            "sqlite:///var/lib/Corvantis/data/app.db");
  EXPECT_EQ(ConnectOptions::from_url("sqlite:///a/b.db")->path, std::filesystem::path("/a/b.db"));
  EXPECT_FALSE(ConnectOptions::from_url("postgres://x"));
  EXPECT_FALSE(ConnectOptions::from_url("sqlite://"));
}

}  // namespace
}  // namespace lumetra::db
