#include "application/auth/access.h"

#include <gtest/gtest.h>

#include <regex>

#include "base/core_utils.h"
#include "support/state_fixture.h"

namespace lumetra::application {
namespace {

using testing::StartedApp;

struct RoleCase {
  const char* name;
  std::optional<std::string> signed_in;
  std::string role;
  bool active;
  RoleList roles;
  bool passes;
};

class RequireRole : public ::testing::TestWithParam<RoleCase> {};

TEST_P(RequireRole, PassesOnlyAnActiveEmployeeWhoseRoleIsListed) {
  const RoleCase& c = GetParam();
  StartedApp app;
  testing::insert_employee(app.state().pool, "NV01", c.role, c.active);
  if (c.signed_in) app.state().signed_in_employee->sign_in(*c.signed_in);

  auto actor = require_role(app.state(), c.roles);
  if (c.passes) {
    ASSERT_TRUE(actor.has_value()) << actor.error();
    EXPECT_EQ(*actor, *c.signed_in);
  } else {
    ASSERT_FALSE(actor.has_value());
    EXPECT_EQ(actor.error(), "UNAUTHORIZED");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Roles, RequireRole,
    ::testing::Values(RoleCase{"SignedOut", std::nullopt, "admin", true, ALL_ROLES, false},
                      RoleCase{"AdminAll", "NV01", "admin", true, ALL_ROLES, true},
                      RoleCase{"AdminManager", "NV01", "admin", true, MANAGER_ROLES, true},
                      RoleCase{"AdminAdmin", "NV01", "admin", true, ADMIN_ROLES, true},
                      RoleCase{"ManagerManager", "NV01", "manager", true, MANAGER_ROLES, true},
                      RoleCase{"ManagerAdmin", "NV01", "manager", true, ADMIN_ROLES, false},
                      RoleCase{"PackerAll", "NV01", "packer", true, ALL_ROLES, true},
                      RoleCase{"PackerManager", "NV01", "packer", true, MANAGER_ROLES, false},
                      RoleCase{"InactiveManager", "NV01", "manager", false, MANAGER_ROLES, false},
                      RoleCase{"UnknownCode", "NV99", "admin", true, ALL_ROLES, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RequireRoleFailure, DatabaseFailureGivesTheStorageText) {
  StartedApp app;
  testing::insert_employee(app.state().pool, "NV01", "admin");
  app.state().signed_in_employee->sign_in("NV01");
  ASSERT_TRUE(app.state().pool.execute("ALTER TABLE employees RENAME TO employees_gone"));

  auto actor = require_role(app.state(), ALL_ROLES);
  ASSERT_FALSE(actor.has_value());
  EXPECT_EQ(actor.error(), "Không thể hoàn thành thao tác lưu trữ.");
}

struct AuditRow {
  std::string id;
  std::optional<std::string> actor;
  std::string action;
  std::string entity_type;
  std::optional<std::string> entity_id;
  std::optional<std::string> details_json;
  std::string created_at;
};

std::vector<AuditRow> audit_rows(const db::Pool& pool) {
  auto rows = pool.query_all(
      "SELECT id, actor_employee_code, action, entity_type, entity_id, details_json, created_at "
      "FROM audit_events ORDER BY action",
      {}, [](const db::Row& row) -> db::Result<AuditRow> {
        AuditRow r;
        LUMETRA_TRY(r.id, row.text(0));
        LUMETRA_TRY(r.actor, row.optional_text(1));
        LUMETRA_TRY(r.action, row.text(2));
        LUMETRA_TRY(r.entity_type, row.text(3));
        LUMETRA_TRY(r.entity_id, row.optional_text(4));
        LUMETRA_TRY(r.details_json, row.optional_text(5));
        LUMETRA_TRY(r.created_at, row.text(6));
        return r;
      });
  EXPECT_TRUE(rows.has_value());
  return rows.value_or(std::vector<AuditRow>{});
}

TEST(WriteAuditEvent, StoresOneRowWithANewUuidAndTheCurrentTime) {
  StartedApp app;
  testing::insert_employee(app.state().pool, "NV01", "manager");
  std::string before = base::current_timestamp();
  ASSERT_TRUE(write_audit_event(
      app.state(), {.actor = "NV01", .action = "A_NO_ENTITY", .entity_type = "recovery"}));
  ASSERT_TRUE(write_audit_event(
      app.state(),
      {.actor = "NV01", .action = "B_EMPTY_ENTITY", .entity_type = "orders", .entity_id = ""}));
  ASSERT_TRUE(write_audit_event(app.state(), {.actor = "NV01",
                                              .action = "C_ENTITY",
                                              .entity_type = "packing_session",
                                              .entity_id = "s1"}));
  std::string after = base::current_timestamp();

  auto rows = audit_rows(app.state().pool);
  ASSERT_EQ(rows.size(), 3u);
  const std::regex uuid_v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  for (const AuditRow& row : rows) {
    EXPECT_TRUE(std::regex_match(row.id, uuid_v4)) << row.id;
    EXPECT_EQ(row.actor, "NV01");
    EXPECT_EQ(row.details_json, std::nullopt);
    EXPECT_GE(std::stoll(row.created_at), std::stoll(before));
    EXPECT_LE(std::stoll(row.created_at), std::stoll(after));
  }
  EXPECT_NE(rows[0].id, rows[1].id);
  EXPECT_EQ(rows[0].entity_type, "recovery");
  EXPECT_EQ(rows[0].entity_id, std::nullopt);
  EXPECT_EQ(rows[1].entity_id, "");
  EXPECT_EQ(rows[2].entity_id, "s1");
}

TEST(WriteAuditEvent, UnknownActorIsRefusedWithTheStorageText) {
  StartedApp app;
  auto written =
      write_audit_event(app.state(), {.actor = "GHOST", .action = "X", .entity_type = "y"});
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "Không thể hoàn thành thao tác lưu trữ.");
  EXPECT_TRUE(audit_rows(app.state().pool).empty());
}

}  // namespace
}  // namespace lumetra::application
