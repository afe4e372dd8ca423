#include "application/auth/admin_access.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "auth_db_fixture.h"

namespace lumetra::application {
namespace {

using testing::AuthDatabase;

constexpr const char* STORAGE_TEXT = "Không thể truy cập dữ liệu ứng dụng.";

TEST(RequireAdmin, AdmitsOnlyASignedInActiveAdministrator) {
  AuthDatabase db;
  db.add_employee("AD01", "admin");
  db.add_employee("AD02", "admin", false);
  db.add_employee("MG01", "manager");
  db.add_employee("PK01", "packer");
  struct Case {
    std::optional<std::string> signed_in;
    std::optional<std::string> admitted;  // else "UNAUTHORIZED"
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt}, {"AD01", "AD01"},       {"AD02", std::nullopt},
      {"MG01", std::nullopt},       {"PK01", std::nullopt}, {"NOBODY", std::nullopt},
      {"ad01", std::nullopt},  // the slot's code is used exactly as held
  };
  for (const auto& c : cases) {
    state::SignedInEmployeeSlot slot;
    if (c.signed_in) slot.sign_in(*c.signed_in);
    auto result = require_admin(db.pool(), slot);
    if (c.admitted) {
      ASSERT_TRUE(result) << *c.signed_in;
      EXPECT_EQ(*result, *c.admitted);
    } else {
      ASSERT_FALSE(result) << c.signed_in.value_or("(nobody)");
      EXPECT_EQ(result.error(), "UNAUTHORIZED");
    }
  }
}

TEST(RequireAdmin, ReadsTheRoleAfreshAndReportsADatabaseFailure) {
  AuthDatabase db;
  db.add_employee("AD01", "admin");
  state::SignedInEmployeeSlot slot;
  slot.sign_in("AD01");
  ASSERT_TRUE(require_admin(db.pool(), slot));
  ASSERT_TRUE(db.pool().execute("UPDATE employees SET is_active = 0"));
  EXPECT_EQ(require_admin(db.pool(), slot).error(), "UNAUTHORIZED");

  db.break_employees_table();
  EXPECT_EQ(require_admin(db.pool(), slot).error(), STORAGE_TEXT);
  // With nobody signed in the database is not touched at all.
  slot.sign_out();
  EXPECT_EQ(require_admin(db.pool(), slot).error(), "UNAUTHORIZED");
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
  return pool
      .query_all(
          "SELECT id, actor_employee_code, action, entity_type, entity_id, details_json, "
          "created_at FROM audit_events ORDER BY rowid",
          {},
          [](const db::Row& r) -> db::Result<AuditRow> {
            return AuditRow{r.text(0).value(),          r.optional_text(1).value(),
                            r.text(2).value(),          r.text(3).value(),
                            r.optional_text(4).value(), r.optional_text(5).value(),
                            r.text(6).value()};
          })
      .value();
}

bool is_uuid_v4_text(const std::string& id) {
  if (id.size() != 36 || id[14] != '4') return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = id[i];
    if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

TEST(WriteAdminAuditEvent, WritesEachAdministrativeRecord) {
  AuthDatabase db;
  db.add_employee("AD01", "admin");
  const std::vector<AdminAuditEvent> events = {
      {"AD01", "EMPLOYEE_CREATED", "employee", "NV01"},
      {"AD01", "EMPLOYEE_UPDATED", "employee", "NV01"},
      {"AD01", "SETTINGS_SAVED", "settings", std::nullopt},
      {"AD01", "DATABASE_BACKUP_CREATED", "database_backup", "/data/backup/app-1700000000.db"},
  };
  const auto before = std::chrono::system_clock::now();
  for (const auto& event : events) ASSERT_TRUE(write_admin_audit_event(db.pool(), event));
  const auto after = std::chrono::system_clock::now();

  auto rows = audit_rows(db.pool());
  ASSERT_EQ(rows.size(), events.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    EXPECT_TRUE(is_uuid_v4_text(row.id)) << row.id;
    EXPECT_EQ(row.actor, "AD01");
    EXPECT_EQ(row.action, events[i].action);
    EXPECT_EQ(row.entity_type, events[i].entity_type);
    EXPECT_EQ(row.entity_id, events[i].entity_id
                                 ? std::optional<std::string>(std::string(*events[i].entity_id))
                                 : std::nullopt);
    EXPECT_FALSE(row.details_json);
    ASSERT_FALSE(row.created_at.empty());
    EXPECT_NE(row.created_at.front(), '0');
    EXPECT_EQ(row.created_at.find_first_not_of("0123456789"), std::string::npos);
    const auto at = std::stoll(row.created_at);
    EXPECT_GE(at,
              std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count());
    EXPECT_LE(at,
              std::chrono::duration_cast<std::chrono::seconds>(after.time_since_epoch()).count());
  }
  EXPECT_NE(rows[0].id, rows[1].id);
}

TEST(WriteAdminAuditEvent, AFailedInsertIsTheStorageText) {
  AuthDatabase db;
  // An actor no employee has breaks the foreign key.
  auto result = write_admin_audit_event(db.pool(), {"GHOST", "SETTINGS_SAVED", "settings", {}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), STORAGE_TEXT);
  EXPECT_EQ(db.count("SELECT count(*) FROM audit_events"), 0);
}

}  // namespace
}  // namespace lumetra::application
