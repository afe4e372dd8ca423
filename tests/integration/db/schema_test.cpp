// Rules the schema itself enforces, whatever the writing code has checked.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "infrastructure/db/database.h"
#include "infrastructure/db/migrations.h"
#include "support/temp_dir.h"

namespace lumetra::db {
namespace {

// Writes rows straight into a migrated database and checks which ones the schema accepts, with no
// application code in between. SetUp creates the only employee, NV01, because sessions refer to an
// employee by code. Tests then add sessions through add_session or run their own SQL, and expect
// either success or a constraint error.
class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_.path() / "data");
    auto pool = open_database(root_.path());
    ASSERT_TRUE(pool) << pool.error().message;
    pool_.emplace(std::move(*pool));
    ASSERT_TRUE(migrate_database(*pool_));
    ASSERT_TRUE(pool_->execute(
        "INSERT INTO employees (id, employee_code, full_name, pin_hash, role, created_at) "
        "VALUES ('e1', 'NV01', 'An', 'hash', 'packer', '1700000000')"));
  }

  // Returns the result without asserting, so a test can expect a refusal as well as a success. The
  // id doubles as request_id, so different ids keep that column distinct and a unique violation
  // can be put down to the workstation.
  Result<std::int64_t> add_session(const char* id, const char* workstation, const char* status,
                                   const char* employee = "NV01") {
    return pool_->execute(
        "INSERT INTO packing_sessions (id, request_id, tracking_code, employee_code, "
        "workstation_code, status, started_at, created_at, updated_at) "
        "VALUES (?, ?, 'SPX1', ?, ?, ?, '1', '1', '1')",
        {id, id, employee, workstation, status});
  }

  testing::TempDir root_;
  std::optional<Pool> pool_;
};

TEST_F(SchemaTest, OneActiveSessionPerWorkstation) {
  ASSERT_TRUE(add_session("s1", "WS01", "Recording"));
  ASSERT_TRUE(add_session("s2", "WS02", "Starting"));   // another workstation
  ASSERT_TRUE(add_session("s3", "WS01", "Completed"));  // not active
  auto second = add_session("s4", "WS01", "Starting");
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().is_unique_violation());
  // The rule holds for updates too: s3 was accepted on WS01 as Completed, but cannot become active
  // while s1 is Recording there.
  auto moved = pool_->execute("UPDATE packing_sessions SET status = 'Stopping' WHERE id = 's3'");
  ASSERT_FALSE(moved);
  EXPECT_TRUE(moved.error().is_unique_violation());
}

TEST_F(SchemaTest, ForeignKeysAreEnforced) {
  auto unknown_employee = add_session("s1", "WS01", "Recording", "NOBODY");
  ASSERT_FALSE(unknown_employee);
  // Checks the wider constraint class, since a foreign key failure is not a unique violation.
  EXPECT_TRUE(unknown_employee.error().is_constraint());
  EXPECT_FALSE(
      pool_->execute("INSERT INTO processing_jobs (id, session_id, status, created_at, updated_at) "
                     "VALUES ('j1', 'missing', 'PENDING', '1', '1')"));
  EXPECT_FALSE(pool_->execute(
      "INSERT INTO audit_events (id, actor_employee_code, action, entity_type, created_at) "
      "VALUES ('a1', 'NOBODY', 'X', 'y', '1')"));
  // A foreign key is not checked for NULL, so an event without an actor is accepted where an
  // unknown actor is refused.
  EXPECT_TRUE(pool_->execute(
      "INSERT INTO audit_events (id, actor_employee_code, action, entity_type, created_at) "
      "VALUES ('a2', NULL, 'X', 'y', '1')"));
}

TEST_F(SchemaTest, OrderItemsBelongToTheirOrder) {
  ASSERT_TRUE(
      pool_->execute("INSERT INTO marketplace_orders (tracking_code, imported_at, source_file) "
                     "VALUES ('SPX1', '1', 'orders.csv')"));
  ASSERT_TRUE(pool_->execute(
      "INSERT INTO marketplace_order_items (tracking_code, product_name) VALUES ('SPX1', 'Áo')"));
  EXPECT_FALSE(pool_->execute(
      "INSERT INTO marketplace_order_items (tracking_code, product_name) VALUES ('NONE', 'x')"));
  // The order exists here, so only the quantity of 0 can be the cause of the refusal.
  EXPECT_FALSE(
      pool_->execute("INSERT INTO marketplace_order_items (tracking_code, product_name, quantity) "
                     "VALUES ('SPX1', 'x', 0)"));
  ASSERT_TRUE(pool_->execute("DELETE FROM marketplace_orders WHERE tracking_code = 'SPX1'"));
  // The order had one item, 'Áo', as the other inserts were refused. Deleting the order removes it
  // too, which takes the count from 1 to 0.
  EXPECT_EQ(pool_->query_int64("SELECT count(*) FROM marketplace_order_items").value(), 0);
}

TEST_F(SchemaTest, DefaultsAndChecks) {
  ASSERT_TRUE(add_session("s1", "WS01", "Processing"));
  // add_session names neither column, so the values come from the schema. Joining them as
  // "Local/0" checks both with one comparison.
  auto defaults =
      pool_->query_one("SELECT storage_status, is_protected FROM packing_sessions WHERE id = 's1'",
                       {}, [](const Row& r) -> Result<std::string> {
                         LUMETRA_TRY(std::string storage, r.text("storage_status"));
                         LUMETRA_TRY(std::int64_t is_protected, r.int64("is_protected"));
                         return storage + "/" + std::to_string(is_protected);
                       });
  EXPECT_EQ(defaults.value(), "Local/0");
  EXPECT_FALSE(add_session("s2", "WS02", "recording"));  // statuses are case-sensitive
  // The code and id are new and the other fields follow the accepted employee, which leaves the
  // role 'owner' as the reason for the refusal.
  EXPECT_FALSE(pool_->execute(
      "INSERT INTO employees (id, employee_code, full_name, pin_hash, role, created_at) "
      "VALUES ('e2', 'NV02', 'B', 'h', 'owner', '1')"));
}

}  // namespace
}  // namespace lumetra::db
