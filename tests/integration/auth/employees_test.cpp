/*
 * Lists, creates and updates employees, then reads the tables back to compare the reply with what
 * was stored. SaveEmployeeTest starts with one active administrator, AD01, who is the actor of the
 * saves made through save(), while stored() and audits() fetch the target's row and its audit
 * entries. The cases of a table run in order on one database, so a later case starts from what
 * earlier ones left. Two tests call update_employee directly because they need actors other than
 * AD01.
 */
#include "application/employees/employees.h"

#include <gtest/gtest.h>

#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "application/auth/pin.h"
#include "auth_db_fixture.h"

namespace lumetra::application {
namespace {

using testing::AuthDatabase;

// Spelled out here, so a changed wording in the program fails the test on the failed audit.
constexpr const char* STORAGE_TEXT = "Không thể truy cập dữ liệu ứng dụng.";

// Serves both as the row read back and as the expected row in the update table. In the latter
// pin_hash stays empty, because the hash is tested with verify_pin instead of being compared.
struct StoredEmployee {
  std::string full_name;
  std::string role;
  bool is_active = false;
  std::string pin_hash;
};

// Returns nullopt when no row has the code. A failed query ends in value() and is not reported as
// a missing row. Callers pass the normalised, upper-case code.
std::optional<StoredEmployee> stored(const AuthDatabase& db, const std::string& code) {
  return db.pool()
      .query_optional(
          "SELECT full_name, role, is_active, pin_hash FROM employees WHERE employee_code = ?",
          {code},
          [](const db::Row& r) -> db::Result<StoredEmployee> {
            return StoredEmployee{r.text(0).value(), r.text(1).value(), r.int64(2).value() == 1,
                                  r.text(3).value()};
          })
      .value();
}

// Leaving out the last argument means that no PIN is sent at all: creation refuses that, while an
// update keeps the stored hash.
records::SaveEmployeeRequest request(std::string code, std::string name, std::string role,
                                     bool active, std::optional<std::string> pin = {}) {
  return {std::move(code), std::move(name), std::move(role), active, std::move(pin)};
}

TEST(ListEmployees, CountsSessionsPerEmployeeAndOrdersActiveFirstByCode) {
  AuthDatabase db;
  db.add_employee("A2", "packer");
  db.add_employee("A10", "manager");
  db.add_employee("B1", "packer", false);
  db.add_employee("C0", "admin");
  db.add_employee("Z9", "packer");
  // A2 shows how the sums work: four sessions, one completed, one failed, and 100 + 50 = 150 bytes
  // although two sessions were given no size. The last session time is the largest one, 1700000300
  // from s2, not that of s4, which was inserted later.
  db.add_session("s1", "A2", "Completed", "1700000100", 100);
  db.add_session("s2", "A2", "ProcessingFailed", "1700000300");
  db.add_session("s3", "A2", "Cancelled", "1700000200", 50);
  db.add_session("s4", "A2", "Recording", "1700000250");
  db.add_session("s5", "A10", "Interrupted", "1700000001", 7);
  db.add_session("s6", "A10", "StartFailed", "1700000002");
  db.add_session("s7", "A10", "CameraError", "1700000003");
  db.add_session("s8", "A10", "Processing", "1700000004");
  db.add_session("s9", "A10", "DiskFull", "1700000005");
  // 4000000000 does not fit a signed 32-bit integer, so the byte total must stay 64 bits wide from
  // the query to the reply.
  db.add_session("s10", "B1", "Completed", "1600000000", 4000000000);

  struct Expected {
    std::string code;
    bool active;
    std::int64_t total, completed, failed, bytes;
    std::optional<std::string> last;
  };
  // Codes are ordered as text, so A10 comes before A2, and the inactive B1 follows Z9 although its
  // code is smaller. Employees without sessions are still listed, with zero counts and no last
  // session time instead of an empty string.
  const std::vector<Expected> expected = {
      {"A10", true, 5, 0, 3, 7, "1700000005"},          {"A2", true, 4, 1, 1, 150, "1700000300"},
      {"C0", true, 0, 0, 0, 0, std::nullopt},           {"Z9", true, 0, 0, 0, 0, std::nullopt},
      {"B1", false, 1, 1, 0, 4000000000, "1600000000"},
  };

  auto list = list_employees(db.pool());
  ASSERT_TRUE(list) << list.error();
  // The loop indexes the list by the positions of expected, so a different size has to stop the
  // test here.
  ASSERT_EQ(list->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& item = (*list)[i];
    const auto& want = expected[i];
    EXPECT_EQ(item.employee_code, want.code) << i;
    EXPECT_EQ(item.is_active, want.active) << want.code;
    EXPECT_EQ(item.total_sessions, want.total) << want.code;
    EXPECT_EQ(item.completed_sessions, want.completed) << want.code;
    EXPECT_EQ(item.failed_sessions, want.failed) << want.code;
    EXPECT_EQ(item.total_video_bytes, want.bytes) << want.code;
    EXPECT_EQ(item.last_session_at, want.last) << want.code;
    EXPECT_EQ(item.full_name, "Nguyen Van A");
    EXPECT_EQ(item.created_at, "1700000000");
  }
}

// Gives each test its own database with AD01 as an active administrator. Tests that need a second
// administrator add AD02 themselves, since his presence decides whether the last-administrator
// rule applies.
class SaveEmployeeTest : public ::testing::Test {
 protected:
  SaveEmployeeTest() { db_.add_employee("AD01", "admin"); }
  // The actor is fixed to AD01, so a request for AD01 tests the rules on changing one's own
  // account. The flag chooses between creating a row and updating an existing one.
  std::expected<records::EmployeeListItem, std::string> save(
      const records::SaveEmployeeRequest& req, bool creating) {
    return save_employee(db_.pool(), "AD01", req, creating);
  }
  // The query puts its expectations into the WHERE clause: an event with another actor, another
  // entity type or any details is not counted. Comparing the count therefore checks those columns
  // as well.
  std::int64_t audits(const std::string& action, const std::string& code) {
    return db_.pool()
        .query_int64(
            "SELECT count(*) FROM audit_events WHERE action = ? AND entity_type = 'employee' AND "
            "entity_id = ? AND actor_employee_code = 'AD01' AND details_json IS NULL",
            {action, code})
        .value();
  }

  AuthDatabase db_;
};

TEST_F(SaveEmployeeTest, CreationValidatesAndStoresTheNormalisedCode) {
  struct Case {
    const char* name;
    records::SaveEmployeeRequest request;
    std::optional<std::string> stored_code;  // none: the save fails
  };
  // Marks the length limit: 32 bytes are accepted and stored unchanged, and one more K makes the
  // save fail.
  const std::string code32(32, 'K');
  // The order matters for the second case, which is refused only because the first has already
  // stored NV01. Its name, role and PIN all differ, so the code alone makes it a duplicate.
  const std::vector<Case> cases = {
      {"blanks around a lower-case code", request(" nv01\t", "  Le Van C ", "packer", true, "1234"),
       "NV01"},
      {"the same code again", request("NV01", "Other", "manager", true, "5678"), std::nullopt},
      {"a 32-byte code", request(code32, "Long", "packer", true, "1234"), code32},
      {"a 33-byte code", request(code32 + "K", "Long", "packer", true, "1234"), std::nullopt},
      {"a blank name", request("NV02", " \u00A0", "packer", true, "1234"), std::nullopt},
      {"a capitalised role", request("NV03", "Name", "Admin", true, "1234"), std::nullopt},
      {"no PIN", request("NV04", "Name", "packer", true), std::nullopt},
      {"a short PIN", request("NV05", "Name", "packer", true, "123"), std::nullopt},
      {"a blank code", request("  ", "Name", "packer", true, "1234"), std::nullopt},
      {"an inactive manager", request("nv06", "Name", "manager", false, "abcd"), "NV06"},
  };
  for (const auto& c : cases) {
    // Counted anew for each case, because earlier successful cases have already added rows.
    const std::int64_t before = db_.count("SELECT count(*) FROM employees");
    auto saved = save(c.request, true);
    if (!c.stored_code) {
      ASSERT_FALSE(saved) << c.name;
      EXPECT_EQ(saved.error(), SAVE_EMPLOYEE_FAILURE_TEXT) << c.name;
      EXPECT_EQ(db_.count("SELECT count(*) FROM employees"), before) << c.name;
      continue;
    }
    ASSERT_TRUE(saved) << c.name << ": " << saved.error();
    EXPECT_EQ(saved->employee_code, *c.stored_code) << c.name;
    EXPECT_EQ(saved->full_name, std::string(base::trim_white_space(c.request.full_name))) << c.name;
    EXPECT_EQ(saved->role, c.request.role) << c.name;
    EXPECT_EQ(saved->is_active, c.request.is_active) << c.name;
    EXPECT_FALSE(saved->created_at.empty()) << c.name;
    EXPECT_EQ(saved->total_sessions, 0) << c.name;
    EXPECT_FALSE(saved->last_session_at) << c.name;
    auto row = stored(db_, *c.stored_code);
    ASSERT_TRUE(row) << c.name;
    // Dereferencing the PIN is valid here: the case without one expects a failure and has left
    // through the continue above.
    EXPECT_TRUE(verify_pin(*c.request.pin, row->pin_hash)) << c.name;
    EXPECT_EQ(audits("EMPLOYEE_CREATED", *c.stored_code), 1) << c.name;
  }
  // Three cases succeed (NV01, the 32-byte code and NV06), so three events must exist. Neither the
  // refused saves nor the row seeded by the fixture may add one.
  EXPECT_EQ(db_.count("SELECT count(*) FROM audit_events"), 3);
}

TEST_F(SaveEmployeeTest, UpdateChangesOnlyWhatTheRulesAllow) {
  // With AD02 as a second active administrator, the refusals for AD01 below cannot come from the
  // last-administrator rule. They show that an actor may not demote or deactivate himself.
  db_.add_employee("AD02", "admin");
  db_.add_employee("NV01", "packer", true, "1234");
  // Kept from before the loop, to prove afterwards that the accepted new PIN really replaced the
  // hash.
  const std::string original_hash = stored(db_, "NV01")->pin_hash;
  struct Case {
    const char* name;
    records::SaveEmployeeRequest request;
    bool saved;
    // What the target's row holds afterwards; pin_hash "same", "new:<pin>" or "old".
    StoredEmployee after;
    // The PIN that the stored hash must accept after the case. It stays "1234" for NV01 until the
    // third case changes it to "ab12", and the refused PINs that follow must leave "ab12" working.
    std::string pin_check;
  };
  // For NV01 the expected row of one case is the starting row of the next. The refused cases send
  // the name "Changed", so a partial write would show even if only the PIN or the role was
  // rejected. AD02 is first demoted and then made an inactive administrator, both allowed because
  // AD01 remains active.
  const std::vector<Case> cases = {
      {"lower-case code, no PIN: keeps the hash",
       request("nv01", " Tran Van D ", "manager", true),
       true,
       {"Tran Van D", "manager", true, ""},
       "1234"},
      {"a PIN of blanks keeps the hash",
       request("NV01", "Tran Van D", "manager", true, "  "),
       true,
       {"Tran Van D", "manager", true, ""},
       "1234"},
      {"a new PIN replaces the hash",
       request("NV01", "Tran Van D", "packer", false, "ab12"),
       true,
       {"Tran Van D", "packer", false, ""},
       "ab12"},
      {"a PIN with a punctuation mark changes nothing",
       request("NV01", "Changed", "manager", true, "ab!2"),
       false,
       {"Tran Van D", "packer", false, ""},
       "ab12"},
      {"a 33-character PIN changes nothing",
       request("NV01", "Changed", "manager", true, std::string(33, '9')),
       false,
       {"Tran Van D", "packer", false, ""},
       "ab12"},
      {"a capitalised role",
       request("NV01", "Changed", "Packer", true),
       false,
       {"Tran Van D", "packer", false, ""},
       "ab12"},
      {"a blank name",
       request("NV01", "\t", "packer", true),
       false,
       {"Tran Van D", "packer", false, ""},
       "ab12"},
      {"an administrator cannot deactivate himself",
       request("AD01", "Admin", "admin", false),
       false,
       {"Nguyen Van A", "admin", true, ""},
       "1234"},
      {"an administrator cannot demote himself",
       request("ad01", "Admin", "manager", true),
       false,
       {"Nguyen Van A", "admin", true, ""},
       "1234"},
      {"an administrator may rename himself",
       request("AD01", "Boss", "admin", true),
       true,
       {"Boss", "admin", true, ""},
       "1234"},
      {"another administrator may be demoted",
       request("AD02", "Second", "manager", true),
       true,
       {"Second", "manager", true, ""},
       "1234"},
      {"and deactivated",
       request("AD02", "Second", "admin", false),
       true,
       {"Second", "admin", false, ""},
       "1234"},
  };
  for (const auto& c : cases) {
    // Requests may carry "nv01" or "ad01", but rows and audit events are stored under the
    // upper-case code, so the lookups need the normalised form.
    const std::string code = normalize_employee_code(c.request.employee_code);
    // Several cases update the same employee, so each one checks the increase in audit events and
    // not the total.
    const std::int64_t audits_before = audits("EMPLOYEE_UPDATED", code);
    auto saved = save(c.request, false);
    EXPECT_EQ(saved.has_value(), c.saved) << c.name;
    if (saved) {
      EXPECT_EQ(saved->employee_code, code) << c.name;
      EXPECT_EQ(saved->full_name, c.after.full_name) << c.name;
      EXPECT_EQ(audits("EMPLOYEE_UPDATED", code), audits_before + 1) << c.name;
    } else {
      EXPECT_EQ(saved.error(), SAVE_EMPLOYEE_FAILURE_TEXT) << c.name;
      EXPECT_EQ(audits("EMPLOYEE_UPDATED", code), audits_before) << c.name;
    }
    // The row is read after refusals too: returning an error is not enough, the stored values must
    // also be unchanged.
    auto row = stored(db_, code);
    ASSERT_TRUE(row) << c.name;
    EXPECT_EQ(row->full_name, c.after.full_name) << c.name;
    EXPECT_EQ(row->role, c.after.role) << c.name;
    EXPECT_EQ(row->is_active, c.after.is_active) << c.name;
    EXPECT_TRUE(verify_pin(c.pin_check, row->pin_hash)) << c.name;
  }
  EXPECT_NE(stored(db_, "NV01")->pin_hash, original_hash);

  // An update never creates the missing row, and an unknown code gets the same text as a request
  // that breaks a rule.
  auto unknown = save(request("GHOST", "Nobody", "packer", true), false);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), SAVE_EMPLOYEE_FAILURE_TEXT);
  EXPECT_FALSE(stored(db_, "GHOST"));
}

TEST_F(SaveEmployeeTest, TheLastActiveAdministratorStays) {
  // Through the command the signed-in administrator always counts, so the
  // rule shows with an actor that is not the target's only fellow admin.
  struct Case {
    const char* name;
    records::SaveEmployeeRequest request;
    bool saved;
  };
  // AD02 is inactive and so does not count, which leaves AD01 as the only active administrator.
  db_.add_employee("AD02", "admin", false);
  const std::vector<Case> cases = {
      {"demote the only active admin", request("AD01", "A", "manager", true), false},
      {"deactivate the only active admin", request("AD01", "A", "admin", false), false},
      {"both at once", request("AD01", "A", "packer", false), false},
      {"keep him an active admin", request("AD01", "A", "admin", true), true},
      {"change an inactive admin", request("AD02", "B", "packer", false), true},
  };
  for (const auto& c : cases) {
    // The actor differs from both targets, so the rule on one's own account cannot cause the
    // refusals. What remains is the last-administrator rule: it blocks a lost role or a lost
    // active flag, but not an update that keeps both, nor a change to an administrator who was
    // already inactive.
    EXPECT_EQ(update_employee(db_.pool(), "SOMEONE_ELSE", c.request).has_value(), c.saved)
        << c.name;
  }
  EXPECT_EQ(db_.count("SELECT count(*) FROM employees WHERE role = 'admin' AND is_active = 1"), 1);
}

TEST_F(SaveEmployeeTest, TwoAdministratorsDemotingEachOtherLeaveOneActive) {
  db_.add_employee("AD02", "admin");
  for (int round = 0; round < 10; ++round) {
    // The previous round demoted one of the two, so both are restored. No WHERE clause is needed
    // because the table holds only AD01 and AD02.
    ASSERT_TRUE(db_.pool().execute("UPDATE employees SET role = 'admin', is_active = 1"));
    // A latch can be used only once, hence a new one per round. It releases both threads together
    // to make their updates overlap, and ten rounds give the race more chances to show.
    std::latch start(2);
    std::expected<void, AuthError> first, second;
    {
      // Both jthreads join at the end of this block, before first and second are read.
      std::jthread a([&] {
        start.arrive_and_wait();
        first = update_employee(db_.pool(), "AD01", request("AD02", "B", "manager", true));
      });
      std::jthread b([&] {
        start.arrive_and_wait();
        second = update_employee(db_.pool(), "AD02", request("AD01", "A", "manager", true));
      });
    }
    // Exactly one update may succeed. If both did, each having still seen the other as active, no
    // administrator would be left; if both failed, a permitted change would have been lost.
    EXPECT_NE(first.has_value(), second.has_value()) << "round " << round;
    EXPECT_EQ(db_.count("SELECT count(*) FROM employees WHERE role = 'admin' AND is_active = 1"), 1)
        << "round " << round;
  }
}

TEST_F(SaveEmployeeTest, AFailedAuditKeepsTheChangeAndRepliesTheStorageText) {
  // Removes only the audit table, so the employee row can still be written and the failure comes
  // from recording the event.
  ASSERT_TRUE(db_.pool().execute("DROP TABLE audit_events"));
  auto saved = save(request("NV01", "Name", "packer", true, "1234"), true);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), STORAGE_TEXT);
  // The error does not mean that nothing was saved: the row is there, so repeating the same
  // creation would be refused as a duplicate code.
  EXPECT_TRUE(stored(db_, "NV01"));
}

}  // namespace
}  // namespace lumetra::application
