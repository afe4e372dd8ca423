// Who may run each command of the program's table, checked through the table
// entries themselves: arguments first, then the gate, and a refused call
// neither runs its body nor leaves an audit record.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "records/command_error.h"
#include "state/settings_json.h"
#include "support/state_fixture.h"

namespace lumetra::commands {
namespace {

using testing::insert_employee;

// Lets command bodies run without a window: messages are accepted and dropped, and a restart
// request does nothing.
class QuietShell final : public ShellServices {
 public:
  // Closes the handle while the overrides below are still in place; once this destructor has
  // finished, a virtual call would no longer reach them.
  ~QuietShell() override { close_handle(); }
  std::expected<void, std::string> emit(std::string_view, std::string_view) override { return {}; }
  void request_restart() override {}
};

// Who a command admits, as the page and the documentation know it.
enum class Admits {
  SignedIn,        // anybody signed in; the role is not read
  EveryRole,       // any active employee
  Managers,        // active managers and administrators
  Administrators,  // active administrators
  ActiveEmployee,  // any active employee; administrative texts
  Administration,  // active administrators; administrative texts
};

// The expected texts are written out here, so a change of wording in the program shows up as a
// failed test.
constexpr std::string_view STORAGE_TEXT = "Không thể hoàn thành thao tác lưu trữ.";
constexpr std::string_view ADMIN_STORAGE_TEXT = "Không thể truy cập dữ liệu ứng dụng.";

// One row of the expected access rules. The arguments must be complete enough to be read without
// error, otherwise a call would end at the arguments and say nothing about the gate.
struct Gated {
  std::string command;
  Json args;
  Admits admits;
  bool recording_error = false;  // refused with the CommandError object
};

// Starts an application with one employee for each role and keeps its own command table. The tests
// walk the rows of gated(), set who is signed in, and run the matching entry through call(), so
// arguments, gate and body are passed in the order the program uses.
class CommandGates : public ::testing::Test {
 protected:
  CommandGates() {
    insert_employee(app_.state().pool, "NV01", "packer");
    insert_employee(app_.state().pool, "QL01", "manager");
    insert_employee(app_.state().pool, "AD01", "admin");
    for (CommandSpec& spec : app::command_table()) table_.push_back(std::move(spec));
  }

  // Runs the entry's body directly on the application's state. A name that is missing from the
  // table is reported, and the null error returned with it matches none of the expected replies.
  CommandResult call(const std::string& name, const Json& args) {
    for (const CommandSpec& spec : table_) {
      if (spec.name == name) return spec.body(CommandContext{&app_.state(), shell_}, args);
    }
    ADD_FAILURE() << name << " is not in the table";
    return std::unexpected(Json(nullptr));
  }

  // No code means signed out. The code is not checked against the database here, which is why a
  // test can sign in NOBODY and leave it to the gate to find out.
  void sign_in(std::optional<std::string> code) {
    if (code) {
      app_.state().signed_in_employee->sign_in(*code);
    } else {
      app_.state().signed_in_employee->sign_out();
    }
  }

  std::vector<Gated> gated() {
    // Taken from the running application, so the two commands that receive settings get a complete
    // and readable object.
    auto settings = state::settings_to_json_value(app_.state().settings).value();
    const Json source{{"kind", "usb"}, {"deviceName", "Cam A"}};
    const Json mode{{"width", 640}, {"height", 480}, {"fps", 30}, {"format", "mjpeg"}};
    const Json start{{"requestId", "r1"},
                     {"trackingCode", "SPX1"},
                     {"employeeCode", "NV01"},
                     {"workstationCode", "BAN01"}};
    const Json rtsp{{"brand", "x"},    {"host", "10.0.0.9"}, {"port", 554},
                    {"username", "u"}, {"password", "p"},    {"subStream", false}};
    const Json employee{{"employeeCode", "NV09"},
                        {"fullName", "N"},
                        {"role", "packer"},
                        {"isActive", true},
                        {"pin", "1234"}};
    // save_employee must stay the second row, because the last test takes its arguments by index.
    // A new gated command needs a row here, or the test of the open commands fails.
    return {
        {"list_employees", Json::object(), Admits::Administration},
        {"save_employee", {{"request", employee}, {"creating", true}}, Admits::Administration},
        {"get_settings", Json::object(), Admits::Administration},
        {"get_runtime_settings", Json::object(), Admits::ActiveEmployee},
        {"validate_storage_roots", {{"settings", settings}}, Admits::Administration},
        {"save_settings", {{"settings", settings}}, Admits::Administration},
        {"backup_database_file", Json::object(), Admits::Administration},
        {"run_recovery", Json::object(), Admits::Managers},
        {"list_cameras", Json::object(), Admits::Administrators},
        {"probe_camera", {{"deviceName", "Cam A"}}, Admits::Administrators},
        {"validate_camera_mode", {{"deviceName", "Cam A"}, {"mode", mode}}, Admits::Administrators},
        {"test_camera",
         {{"deviceName", "Cam A"}, {"width", 640}, {"height", 480}, {"fps", 30}},
         Admits::Administrators},
        {"test_camera_source",
         {{"source", source}, {"width", 640}, {"height", 480}, {"fps", 30}},
         Admits::Administrators},
        {"build_rtsp_url", {{"request", rtsp}}, Admits::Administrators},
        {"scan_tracking_qr", {{"workstationCode", "BAN01"}}, Admits::EveryRole},
        {"start_recording", {{"request", start}}, Admits::SignedIn, true},
        {"stop_recording", {{"request", {{"sessionId", "s1"}}}}, Admits::SignedIn, true},
        {"get_active_sessions", Json::object(), Admits::SignedIn, true},
        {"get_recording_preview", {{"sessionId", "s1"}, {"cameraId", "cam1"}}, Admits::SignedIn},
        {"search_sessions", {{"request", {{"page", 1}, {"pageSize", 10}}}}, Admits::EveryRole},
        {"protect_session", {{"sessionId", "s1"}, {"protected", true}}, Admits::Managers},
        {"open_session_video", {{"sessionId", "s1"}}, Admits::EveryRole},
        {"open_session_folder", {{"sessionId", "s1"}}, Admits::EveryRole},
        {"retry_processing", {{"sessionId", "s1"}}, Admits::Managers},
        {"get_dashboard", {{"rangeDays", 7}}, Admits::Managers},
        {"import_orders", {{"path", "/nonexistent/orders.csv"}}, Admits::Managers},
        {"find_order", {{"trackingCode", "SPX1"}}, Admits::EveryRole},
        {"cleanup_storage", Json::object(), Admits::Managers},
    };
  }

  // Counts every audit record, whatever its action, so no command can leave one unnoticed.
  std::int64_t audits() {
    return testing::count_rows(app_.state().pool, "SELECT count(*) FROM audit_events");
  }

  // Declared first and so destroyed last: the state that call() hands to the commands outlives the
  // shell and the table.
  testing::StartedApp app_;
  QuietShell shell_;
  CommandTable table_;
};

// Refusals have two shapes. Starting, stopping and listing active sessions answer with an error
// object, the others with a plain string, and that includes get_recording_preview although it also
// admits anybody signed in.
Json unauthorized(const Gated& c) {
  if (c.recording_error) {
    return records::to_json_value(records::to_command_error(records::RecordingError::Unauthorized));
  }
  return Json("UNAUTHORIZED");
}

// Each row is called as everyone it must refuse. An administrators' command is refused four times
// (signed out, packer, manager, unknown code), a managers' command three times, one for every role
// twice, and one that only needs a sign-in once. The unknown code is not tried on the last kind,
// since the role is not read there and the body would run.
TEST_F(CommandGates, EveryCommandRefusesWhoItDoesNotAdmit) {
  for (const Gated& c : gated()) {
    SCOPED_TRACE(c.command);
    sign_in(std::nullopt);
    EXPECT_EQ(call(c.command, c.args), std::unexpected(unauthorized(c)));

    const bool managers_too = c.admits == Admits::Managers;
    const bool admins_only =
        c.admits == Admits::Administrators || c.admits == Admits::Administration;
    if (managers_too || admins_only) {
      sign_in("NV01");
      EXPECT_EQ(call(c.command, c.args), std::unexpected(unauthorized(c)));
    }
    if (admins_only) {
      sign_in("QL01");
      EXPECT_EQ(call(c.command, c.args), std::unexpected(unauthorized(c)));
    }
    // An employee the database does not know, or no longer lets in.
    if (c.admits != Admits::SignedIn) {
      sign_in("NOBODY");
      EXPECT_EQ(call(c.command, c.args), std::unexpected(unauthorized(c)));
    }
  }
  // Checked after all the calls: save_employee was among them with a complete request for NV09, so
  // a body that ran in spite of the refusal would show here.
  EXPECT_EQ(audits(), 0);
  EXPECT_EQ(testing::count_rows(app_.state().pool,
                                "SELECT count(*) FROM employees WHERE employee_code = 'NV09'"),
            0);
}

TEST_F(CommandGates, ArgumentsAreTakenBeforeTheGate) {
  sign_in(std::nullopt);
  for (const Gated& c : gated()) {
    // A command without arguments cannot fail on them and would go straight to its gate.
    if (c.args.empty()) continue;
    SCOPED_TRACE(c.command);
    // Nobody is signed in, so a gate that came first would answer UNAUTHORIZED. The recording
    // commands, too, must answer here with a string and not with their error object.
    auto reply = call(c.command, Json::object());
    ASSERT_FALSE(reply.has_value());
    ASSERT_TRUE(reply.error().is_string());
    const std::string text = reply.error().get<std::string>();
    EXPECT_TRUE(text.starts_with("invalid args `")) << text;
    EXPECT_NE(text.find("for command `" + c.command + "`"), std::string::npos) << text;
  }
}

TEST_F(CommandGates, AnUnreadableRoleGivesTheCommandsStorageText) {
  sign_in("AD01");
  // AD01 stays signed in but the role can no longer be read. An administrator passes every one of
  // these gates otherwise, so the reply can only come from the failed query.
  ASSERT_TRUE(app_.state().pool.execute("ALTER TABLE employees RENAME TO employees_gone"));
  for (const Gated& c : gated()) {
    if (c.admits == Admits::SignedIn) continue;
    SCOPED_TRACE(c.command);
    // The text depends on the command, not on the employee: get_runtime_settings answers with the
    // administrative text and list_cameras with the general one, both for AD01.
    const bool administrative =
        c.admits == Admits::ActiveEmployee || c.admits == Admits::Administration;
    EXPECT_EQ(call(c.command, c.args),
              std::unexpected(Json(administrative ? ADMIN_STORAGE_TEXT : STORAGE_TEXT)));
  }
}

TEST_F(CommandGates, OnlyTheSignInCommandsAndRestartAreOpen) {
  std::set<std::string> open;
  // Starts from every name in the table and removes the gated ones. What is left must be exactly
  // the five listed, so a command added without a gate row is noticed.
  for (const CommandSpec& spec : table_) open.insert(spec.name);
  for (const Gated& c : gated()) open.erase(c.command);
  EXPECT_EQ(open, (std::set<std::string>{"get_bootstrap_status", "login_employee",
                                         "create_first_admin", "logout_employee", "restart_app"}));
}

TEST_F(CommandGates, TheEmployeeCommandsAdmitAnActiveAdministrator) {
  sign_in("AD01");
  auto listed = call("list_employees", Json::object());
  ASSERT_TRUE(listed.has_value()) << listed.error();
  // The three employees the fixture inserted; NV09 is saved only afterwards.
  EXPECT_EQ(listed->size(), 3u);
  auto saved = call("save_employee", gated()[1].args);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ((*saved)["employeeCode"], "NV09");
  // Listing and saving together leave a single record.
  EXPECT_EQ(audits(), 1);
}

}  // namespace
}  // namespace lumetra::commands
