// Taking command arguments: the request records in both forms, the scalar
// arguments, and the one refusal text with the first failure met.

#include "records/requests.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace lumetra::records;
using nlohmann::json;

// The quotes keep an empty string apart from an absent value: "" is printed as a pair of quotes,
// and an absent value as none.
std::string opt(const std::optional<std::string>& value) {
  return value ? "\"" + *value + "\"" : "none";
}

// Each runner takes one call's arguments and gives either the refusal text or
// a short summary of what was read.
using Runner = std::function<std::string(const CommandArgs&)>;

// Gives extractors with different result types one common signature, so that a single table can
// hold them all. T is deduced from the extractor. The lambda captures both arguments by copy
// because it outlives this call, and the summary is called just when a value was read.
template <class T, class Summary>
Runner runner(ArgResult<T> (*extract)(const CommandArgs&), Summary summary) {
  return [extract, summary](const CommandArgs& args) {
    auto read = extract(args);
    return read ? summary(*read) : read.error();
  };
}

// Used for the rules on object keys: unknown keys are ignored, and a key in another letter case
// counts as absent, so EmployeeCode does not fill employeeCode. Both values must be strings, so a
// PIN sent as a number is refused and not converted.
const Runner kLogin = runner(extract_login_request_arg, [](const LoginRequest& r) {
  return "login " + r.employee_code + "/" + r.pin;
});
const Runner kFirstAdmin =
    runner(extract_create_first_admin_request_arg, [](const CreateFirstAdminRequest& r) {
      return "admin " + r.employee_code + "/" + r.full_name + "/" + r.pin;
    });
// The PIN is optional in object form, where absent and null both read as none. In array form its
// place must still be filled: four elements are refused, and five with a final null are accepted.
const Runner kSaveEmployee =
    runner(extract_save_employee_request_arg, [](const SaveEmployeeRequest& r) {
      return "employee " + r.employee_code + "/" + r.full_name + "/" + r.role + "/" +
             (r.is_active ? "active" : "inactive") + " pin=" + opt(r.pin);
    });
// All six filters are optional and print as none when absent, but both page numbers are required.
// Zero is accepted for them at this stage, since reading checks the type and width and not the
// meaning.
const Runner kSearch =
    runner(extract_search_sessions_request_arg, [](const SearchSessionsRequest& r) {
      return "search " + opt(r.tracking_code) + " " + opt(r.employee_code) + " " +
             opt(r.workstation_code) + " " + opt(r.status) + " " + opt(r.from) + " " + opt(r.to) +
             " page " + std::to_string(r.page) + "x" + std::to_string(r.page_size);
    });
// Slashes separate the values so that blanks kept from the input stay visible: " r1 " appears with
// its blanks, which shows that reading does not trim. An empty order code is a value of its own
// and differs from a null one.
const Runner kStart =
    runner(extract_start_recording_request_arg, [](const StartRecordingRequest& r) {
      return "start " + r.request_id + "/" + r.tracking_code + "/" + r.employee_code + "/" +
             r.workstation_code + " order=" + opt(r.order_code);
    });
// The record has a single field, which makes it the short example for array length. No element is
// refused for missing one, ["S-1"] is read by position, and two elements are refused as too many.
const Runner kStop = runner(extract_stop_recording_request_arg,
                            [](const StopRecordingRequest& r) { return "stop " + r.session_id; });
// The port is read as a 16-bit number, so 65536 is refused as a value and "554" as a type. The
// stream flag must be a real boolean; 1 is not taken as true.
const Runner kRtsp = runner(extract_rtsp_url_request_arg, [](const RtspUrlRequest& r) {
  return "rtsp " + r.brand + "/" + r.host + ":" + std::to_string(r.port) + "/" + r.username + "/" +
         r.password + (r.sub_stream ? "/sub" : "/main");
});
// When several fields are missing, the first in the record's order is named: without width and fps
// the refusal speaks of width.
const Runner kMode = runner(extract_camera_mode_arg, [](const CameraMode& m) {
  return "mode " + std::to_string(m.width) + "x" + std::to_string(m.height) + "@" +
         std::to_string(m.fps) + " " + m.format;
});
// The argument is a plain signed number and not a record. Zero, negative numbers and the smallest
// 64-bit value pass through, so range limits are not applied while reading.
const Runner kRangeDays = runner(extract_range_days_arg,
                                 [](std::int64_t days) { return "days " + std::to_string(days); });

// save_employee takes `request`, then `creating`; the first failure ends the call.
const Runner kSaveEmployeeCall = [](const CommandArgs& args) -> std::string {
  auto request = extract_save_employee_request_arg(args);
  // The order of the two reads decides which refusal is given. For {"request":5} both arguments
  // are bad, and the text must speak of request and not of the missing creating.
  if (!request) return request.error();
  auto creating = extract_bool_arg("save_employee", "creating", args);
  if (!creating) return creating.error();
  return std::string("saved ") + (*creating ? "new " : "") + request->employee_code;
};
// Scalar arguments have no record type, so the command and key names are passed in and used in the
// refusal text. Null is refused here as a wrong type.
const Runner kTestCameraWidth = [](const CommandArgs& args) -> std::string {
  auto width = extract_u32_arg("test_camera_source", "width", args);
  return width ? "width " + std::to_string(*width) : width.error();
};

// One row of the table: a call's arguments and the single text expected, whether a summary or a
// refusal.
struct Case {
  const char* name;
  // Points at one of the runners above, so copying a row for the test framework does not copy the
  // function object.
  const Runner* run;
  // Kept as text and parsed inside the test body, so a mistake in one row fails that test and not
  // the start of the program.
  const char* args;  // the call's arguments as JSON text
  std::string expected;
};

// These prefixes must stay above kCases. Objects in one source file are initialised in the order
// they are defined, and the table joins these strings while it is being built.
const std::string kStopArg = "invalid args `request` for command `stop_recording`: ";
const std::string kSearchArg = "invalid args `request` for command `search_sessions`: ";
const std::string kRtspArg = "invalid args `request` for command `build_rtsp_url`: ";
const std::string kDashArg = "invalid args `rangeDays` for command `get_dashboard`: ";
const std::string kSaveArg = "invalid args `request` for command `save_employee`: ";
const std::string kModeArg = "invalid args `mode` for command `validate_camera_mode`: ";
const std::string kLoginArg = "invalid args `request` for command `login_employee`: ";
const std::string kStartArg = "invalid args `request` for command `start_recording`: ";

// For a request sent as an object, present keys are read in byte order, and missing fields are
// reported after that. With requestId 1 and employeeCode 2, the refusal names the value 2, since
// "employeeCode" sorts before "requestId". With fullName missing and role 3, the wrong role is
// reported and not the missing name. A request sent as an array is read by position. Arguments
// that are themselves an array have no keys, so the request counts as missing.
const Case kCases[] = {
    // stop_recording: null, empty object, both array sizes.
    {"stop null", &kStop, R"({"request":null})",
     kStopArg + "invalid type: null, expected struct StopRecordingRequest"},
    {"stop empty object", &kStop, R"({"request":{}})", kStopArg + "missing field `sessionId`"},
    {"stop one element", &kStop, R"({"request":["S-1"]})", "stop S-1"},
    {"stop empty array", &kStop, R"({"request":[]})",
     kStopArg + "invalid length 0, expected struct StopRecordingRequest with 1 element"},
    {"stop two elements", &kStop, R"({"request":["S-1","S-2"]})",
     kStopArg + "invalid length 2, expected fewer elements in array"},
    {"stop as text", &kStop, R"({"request":"S-1"})",
     kStopArg + "invalid type: string \"S-1\", expected struct StopRecordingRequest"},
    // start_recording: the optional order code.
    {"start without order code", &kStart,
     R"({"request":{"requestId":"r1","trackingCode":"SPX1","employeeCode":"E1","workstationCode":"B1"}})",
     "start r1/SPX1/E1/B1 order=none"},
    {"start with null order code", &kStart,
     R"({"request":{"requestId":"r1","trackingCode":"SPX1","orderCode":null,"employeeCode":"E1","workstationCode":"B1"}})",
     "start r1/SPX1/E1/B1 order=none"},
    {"start with empty order code", &kStart,
     R"({"request":{"requestId":"r1","trackingCode":"SPX1","orderCode":"","employeeCode":"E1","workstationCode":"B1"}})",
     "start r1/SPX1/E1/B1 order=\"\""},
    {"start values are not trimmed", &kStart, R"({"request":[" r1 ","spx1","O-9"," e1","b1 "]})",
     "start  r1 /spx1/ e1/b1  order=\"O-9\""},
    {"start wrong values reported in key byte order", &kStart,
     R"({"request":{"requestId":1,"employeeCode":2}})",
     kStartArg + "invalid type: integer `2`, expected a string"},
    // save_employee: the optional PIN, both forms.
    {"save without pin", &kSaveEmployee,
     R"({"request":{"employeeCode":"E1","fullName":"An","role":"packer","isActive":true}})",
     "employee E1/An/packer/active pin=none"},
    {"save with null pin", &kSaveEmployee,
     R"({"request":{"employeeCode":"E1","fullName":"An","role":"packer","isActive":false,"pin":null}})",
     "employee E1/An/packer/inactive pin=none"},
    {"save as four elements", &kSaveEmployee, R"({"request":["E1","An","packer",true]})",
     kSaveArg + "invalid length 4, expected struct SaveEmployeeRequest with 5 elements"},
    {"save as five elements with null pin", &kSaveEmployee,
     R"({"request":["E1","An","packer",true,null]})", "employee E1/An/packer/active pin=none"},
    {"save pin as number", &kSaveEmployee, R"({"request":["E1","An","packer",true,1234]})",
     kSaveArg + "invalid type: integer `1234`, expected a string"},
    {"save wrong role before missing name", &kSaveEmployee,
     R"({"request":{"employeeCode":"E1","role":3,"isActive":true}})",
     kSaveArg + "invalid type: integer `3`, expected a string"},
    {"save unreadable request without creating", &kSaveEmployeeCall, R"({"request":5})",
     kSaveArg + "invalid type: integer `5`, expected struct SaveEmployeeRequest"},
    {"save without creating", &kSaveEmployeeCall,
     R"({"request":{"employeeCode":"E1","fullName":"An","role":"admin","isActive":true}})",
     "invalid args `creating` for command `save_employee`: command save_employee missing required "
     "key creating"},
    {"save with creating", &kSaveEmployeeCall,
     R"({"creating":true,"request":{"employeeCode":"E1","fullName":"An","role":"admin","isActive":true}})",
     "saved new E1"},
    // login_employee.
    {"login pin as number", &kLogin, R"({"request":{"employeeCode":"E1","pin":123456}})",
     kLoginArg + "invalid type: integer `123456`, expected a string"},
    {"login pin as float", &kLogin, R"({"request":{"employeeCode":"E1","pin":1.5}})",
     kLoginArg + "invalid type: floating point `1.5`, expected a string"},
    {"login first key in byte order is reported", &kLogin,
     R"({"request":{"pin":null,"employeeCode":7}})",
     kLoginArg + "invalid type: integer `7`, expected a string"},
    {"login without request", &kLogin, R"({})",
     kLoginArg + "command login_employee missing required key request"},
    {"login extra keys are ignored", &kLogin,
     R"({"extra":1,"request":{"employeeCode":"e1","pin":"0000","EmployeeCode":"X","note":[1]}})",
     "login e1/0000"},
    {"login key only in another letter case is absent", &kLogin,
     R"({"request":{"EmployeeCode":"E1","pin":"0000"}})",
     kLoginArg + "missing field `employeeCode`"},
    {"login with arguments as an array", &kLogin, R"([{"employeeCode":"E1","pin":"0000"}])",
     kLoginArg + "command login_employee missing required key request"},
    {"first admin", &kFirstAdmin, R"({"request":["ADM","Quản trị","1234"]})",
     "admin ADM/Quản trị/1234"},
    // search_sessions: page numbers.
    {"search page -1", &kSearch, R"({"request":{"page":-1,"pageSize":20}})",
     kSearchArg + "invalid value: integer `-1`, expected u32"},
    {"search page 1.0", &kSearch, R"({"request":{"page":1.0,"pageSize":20}})",
     kSearchArg + "invalid type: floating point `1.0`, expected u32"},
    {"search without page numbers", &kSearch, R"({"request":{"status":"Completed"}})",
     kSearchArg + "missing field `page`"},
    {"search page 0", &kSearch, R"({"request":{"page":0,"pageSize":0}})",
     "search none none none none none none page 0x0"},
    {"search with every filter", &kSearch,
     R"({"request":{"trackingCode":"SPX","employeeCode":"E1","workstationCode":"B1","status":"Completed","from":"100","to":"200","page":2,"pageSize":50}})",
     "search \"SPX\" \"E1\" \"B1\" \"Completed\" \"100\" \"200\" page 2x50"},
    {"search as seven elements", &kSearch, R"({"request":[null,null,null,null,null,null,1]})",
     kSearchArg + "invalid length 7, expected struct SearchSessionsRequest with 8 elements"},
    {"search filter as number", &kSearch, R"({"request":{"status":1,"page":1,"pageSize":1}})",
     kSearchArg + "invalid type: integer `1`, expected a string"},
    // build_rtsp_url.
    {"rtsp valid", &kRtsp,
     R"({"request":{"brand":"hikvision","host":"10.0.0.5","port":554,"username":"admin","password":"p@ss","subStream":true}})",
     "rtsp hikvision/10.0.0.5:554/admin/p@ss/sub"},
    {"rtsp port 65536", &kRtsp,
     R"({"request":{"brand":"b","host":"h","port":65536,"username":"u","password":"p","subStream":false}})",
     kRtspArg + "invalid value: integer `65536`, expected u16"},
    {"rtsp port as text", &kRtsp,
     R"({"request":{"brand":"b","host":"h","port":"554","username":"u","password":"p","subStream":false}})",
     kRtspArg + "invalid type: string \"554\", expected u16"},
    {"rtsp subStream 1", &kRtsp,
     R"({"request":{"brand":"b","host":"h","port":554,"username":"u","password":"p","subStream":1}})",
     kRtspArg + "invalid type: integer `1`, expected a boolean"},
    // get_dashboard.
    {"range 7.5", &kRangeDays, R"({"rangeDays":7.5})",
     kDashArg + "invalid type: floating point `7.5`, expected i64"},
    {"range past i64", &kRangeDays, R"({"rangeDays":9223372036854775808})",
     kDashArg + "invalid value: integer `9223372036854775808`, expected i64"},
    {"range as text", &kRangeDays, R"({"rangeDays":"7"})",
     kDashArg + "invalid type: string \"7\", expected i64"},
    {"range -3", &kRangeDays, R"({"rangeDays":-3})", "days -3"},
    {"range 0", &kRangeDays, R"({"rangeDays":0})", "days 0"},
    {"range smallest", &kRangeDays, R"({"rangeDays":-9223372036854775808})",
     "days -9223372036854775808"},
    // validate_camera_mode.
    {"mode without format", &kMode,
     R"({"deviceName":"Cam","mode":{"width":1280,"height":720,"fps":30}})",
     kModeArg + "missing field `format`"},
    {"mode without width and fps", &kMode, R"({"mode":{"height":720,"format":"mjpeg"}})",
     kModeArg + "missing field `width`"},
    {"mode as array", &kMode, R"({"mode":[1920,1080,30,"yuyv422"]})", "mode 1920x1080@30 yuyv422"},
    // plain scalar arguments.
    {"width -1", &kTestCameraWidth, R"({"width":-1})",
     "invalid args `width` for command `test_camera_source`: invalid value: integer `-1`, expected "
     "u32"},
    {"width 2^32", &kTestCameraWidth, R"({"width":4294967296})",
     "invalid args `width` for command `test_camera_source`: invalid value: integer `4294967296`, "
     "expected u32"},
    {"width null", &kTestCameraWidth, R"({"width":null})",
     "invalid args `width` for command `test_camera_source`: invalid type: null, expected u32"},
};

// Parameterised tests are registered under the instantiation's prefix, as Table/CommandArguments,
// so the plain tests further down can use the same suite name without clashing with this fixture.
class CommandArguments : public ::testing::TestWithParam<Case> {};

TEST_P(CommandArguments, ReadOrRefuseWithTheExactText) {
  const Case& c = GetParam();
  // Exact comparison is intended: the whole refusal text, with command, argument and reason, is
  // part of the contract.
  EXPECT_EQ((*c.run)(CommandArgs{json::parse(c.args)}), c.expected) << c.name;
}

// Test names may hold just letters, digits and underscores and must be unique, so the row's index
// is used in place of its readable name. Inserting a row therefore renumbers the tests after it;
// the failure output shows the readable name.
INSTANTIATE_TEST_SUITE_P(Table, CommandArguments, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

// Arguments can also arrive as raw bytes, which have no keys to look up. The refusal has the usual
// prefix, but its reason speaks of the payload and not of a missing key.
TEST(CommandArguments, RawBytesPayloadIsRefused) {
  const CommandArgs bytes = RawBytesPayload{{0x01, 0x02}};
  EXPECT_EQ(extract_stop_recording_request_arg(bytes).error(),
            "invalid args `request` for command `stop_recording`: command stop_recording expected "
            "a value for key request but the IPC call used a bytes payload");
}

// The blanks around the session id must survive, so a command that needs a trimmed value has to
// trim it itself.
TEST(CommandArguments, StringArgumentsAreTakenUnchanged) {
  const CommandArgs args = json::parse(R"({"sessionId":" s-1 ","protected":false})");
  EXPECT_EQ(extract_string_arg("protect_session", "sessionId", args).value(), " s-1 ");
  // A value of false is still a successful read; success is told by the result holding a value and
  // not by the value itself.
  EXPECT_EQ(extract_bool_arg("protect_session", "protected", args).value(), false);
  // The arguments hold other keys but not this one, so the refusal names the command and key given
  // in the call.
  EXPECT_EQ(extract_string_arg("find_order", "trackingCode", args).error(),
            "invalid args `trackingCode` for command `find_order`: command find_order missing "
            "required key trackingCode");
}

}  // namespace
