// The command bodies on a real started application: a new data root, the
// first administrator, a sign-in with a wrong PIN, and the employee list for
// an administrator and a packer.

#include <gtest/gtest.h>

#include "commands/auth.h"
#include "records/reply.h"
#include "support/state_fixture.h"

namespace lumetra::commands {
namespace {

TEST(AuthCommands, FromANewDataRootToTheEmployeeList) {
  testing::StartedApp app;
  const state::AppState& state = app.state();

  auto status = get_bootstrap_status(state);
  ASSERT_TRUE(status);
  EXPECT_EQ(records::encode_reply(*status).value(), R"({"adminReady":false})");

  auto admin = create_first_admin(state, {"admin", "Quan Tri", "1"});
  ASSERT_TRUE(admin);
  EXPECT_EQ(records::encode_reply(*admin).value(),
            R"({"employeeCode":"ADMIN","fullName":"Quan Tri","role":"admin"})");
  EXPECT_EQ(state.signed_in_employee->current(), "ADMIN");
  EXPECT_TRUE(get_bootstrap_status(state)->admin_ready);

  auto again = create_first_admin(state, {"other", "Other", "1"});
  ASSERT_FALSE(again);
  EXPECT_EQ(
      records::encode_reply(again.error()).value(),
      R"({"code":"UNAUTHORIZED","message":"bootstrap already complete","recoverable":false})");

  auto created = save_employee(state, {"nv01", "Dong Goi", "packer", true, "1234"}, true);
  ASSERT_TRUE(created) << created.error();
  auto listed = list_employees(state);
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].employee_code, "ADMIN");
  EXPECT_EQ((*listed)[1].employee_code, "NV01");

  auto wrong = login_employee(state, {"nv01", "9999"});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(records::encode_reply(wrong.error()).value(),
            R"({"code":"PIN_INVALID","message":"PIN invalid","recoverable":true})");
  EXPECT_EQ(state.signed_in_employee->current(), "ADMIN");

  auto packer = login_employee(state, {" nv01 ", "1234"});
  ASSERT_TRUE(packer);
  EXPECT_EQ(state.signed_in_employee->current(), "NV01");
  EXPECT_EQ(list_employees(state).error(), "UNAUTHORIZED");
  EXPECT_EQ(save_employee(state, {"NV02", "X", "packer", true, "1234"}, true).error(),
            "UNAUTHORIZED");

  logout_employee(state);
  EXPECT_FALSE(state.signed_in_employee->current());
  EXPECT_EQ(list_employees(state).error(), "UNAUTHORIZED");
}

}  // namespace
}  // namespace lumetra::commands
