// The compact JSON of result records and the event payload: golden files pin
// whole replies byte for byte; the table covers null, empty lists and widths.

#include "records/results.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "records/active_session.h"
#include "support/temp_dir.h"

namespace {

using namespace lumetra::records;

std::string golden(const char* name) {
  return lumetra::testing::read_file(std::filesystem::path(LUMETRA_FIXTURES_DIR) / "records" /
                                     name);
}

template <class T>
std::string encoded(const T& value) {
  auto text = encode_reply(value);
  return text ? *text : "<write error: " + text.error().message + ">";
}

const std::string kRecordingId = "0b7a1d52-3c1e-4f0e-9a57-2f4c8e1d6b90";
const std::string kCompletedId = "5e2f8c7a-91d4-4b3e-8f60-7a1c2d3e4f50";

TEST(ResultGolden, Dashboard) {
  const Dashboard dashboard{
      .range_days = 7,
      .today_total = 3,
      .today_completed = 2,
      .today_failed = 1,
      .active_now = 1,
      .range_total = 12,
      .range_completed = 9,
      .range_failed = 2,
      .video_bytes = 5368709120,
      .daily = {{"2024-05-06", 9, 7, 1}, {"2024-05-07", 3, 2, 1}},
      .by_workstation = {{"BAN-01", 8, 6, 1, "1715068800"}, {"BAN-02", 4, 3, 1, std::nullopt}},
      .top_employees = {{"NV01", "Nguyễn Văn An", 7, 6}, {"NV09", "NV09", 1, 0}},
      .recent = {{kRecordingId, "SPXVN0123456789", "BAN-01", "NV01", "Recording", "1715068800",
                  std::nullopt},
                 {kCompletedId, "GHN\"Q\\7", "BAN-02", "NV09", "Completed", "1715065200",
                  52428800}},
  };
  EXPECT_EQ(encoded(dashboard), golden("dashboard.json"));
}

TEST(ResultGolden, SessionPage) {
  const SessionPage page{
      .items = {{kCompletedId, "SPXVN0123456789", "NV01", "BAN-01", "Completed", "1715065200",
                 "1715065290", true, 90000, 52428800, "Local", true},
                {kRecordingId, "GHN\tX", "NV09", "BAN-02", "Recording", "1715068800", std::nullopt,
                 false, std::nullopt, std::nullopt, "Local", false}},
      .page = 2,
      .page_size = 20,
      .total = 18446744073709551615ull,
  };
  EXPECT_EQ(encoded(page), golden("session_page.json"));
}

TEST(ResultGolden, ActiveSessionsLeaveAbsentValuesOut) {
  const auto clock = [] { return std::int64_t{1715068925}; };
  const std::vector<ActiveSession> views = {
      build_active_session_view(SessionRow{.id = kRecordingId,
                                           .tracking_code = "SPXVN0123456789",
                                           .status = "Recording",
                                           .started_at = "1715068800",
                                           .workstation_code = "BAN-01",
                                           .camera1_source_path = "/tmp/rec/cam1.mkv"},
                                clock),
      build_active_session_view(SessionRow{.id = kCompletedId,
                                           .tracking_code = "GHN0001",
                                           .status = "Recording",
                                           .started_at = "abc",
                                           .workstation_code = "BAN-02",
                                           .error_code = "CAMERA2_START_FAILED",
                                           .error_message = "optional camera 2 failed to start",
                                           .order_code = "2405070001"},
                                clock),
      build_active_session_view(SessionRow{.id = "9c4d2e1f-7b6a-4c5d-8e9f-0a1b2c3d4e5f",
                                           .tracking_code = "T3",
                                           .status = "ProcessingFailed",
                                           .started_at = "+1715068000",
                                           .workstation_code = "BAN-01",
                                           .final_video_path = "/videos/2024/05/07/BAN-01/T3.mp4",
                                           .error_code = "MERGE_FAILED",
                                           .error_message = "merge failed",
                                           .order_code = "O3"},
                                clock),
  };
  EXPECT_EQ(encoded(views), golden("active_sessions.json"));
}

struct ReplyCase {
  const char* name;
  std::function<std::string()> encode;
  const char* expected;
};

const ReplyCase kReplies[] = {
    {"order not found", [] { return encoded(std::optional<MarketplaceOrder>{}); }, "null"},
    {"order without items",
     [] {
       return encoded(std::optional<MarketplaceOrder>{
           MarketplaceOrder{.tracking_code = "SPX1", .order_code = "O1", .channel = "Shopee"}});
     },
     R"({"trackingCode":"SPX1","orderCode":"O1","orderStatus":null,"shippingStatus":null,)"
     R"("buyerName":null,"channel":"Shopee","items":[]})"},
    {"order item",
     [] {
       return encoded(MarketplaceOrderItem{"Áo thun", "Đỏ, XL", std::nullopt, 2});
     },
     R"({"productName":"Áo thun","variation":"Đỏ, XL","sku":null,"quantity":2})"},
    {"no active sessions", [] { return encoded(std::vector<ActiveSession>{}); }, "[]"},
    {"nothing scanned", [] { return encoded(ScannedTrackingCode{}); }, R"({"trackingCode":null})"},
    {"negative i64 keeps its sign",
     [] {
       return encoded(DashboardDay{"2024-05-07", -1, 0, -9223372036854775807 - 1});
     },
     R"({"date":"2024-05-07","total":-1,"completed":0,"failed":-9223372036854775808})"},
    {"employee without sessions",
     [] {
       return encoded(std::vector<EmployeeListItem>{
           {"NV01", "An", "packer", true, "1715000000", 0, 0, 0, 0, std::nullopt}});
     },
     R"([{"employeeCode":"NV01","fullName":"An","role":"packer","isActive":true,)"
     R"("createdAt":"1715000000","totalSessions":0,"completedSessions":0,"failedSessions":0,)"
     R"("totalVideoBytes":0,"lastSessionAt":null}])"},
    {"signed in",
     [] {
       return encoded(SignedInEmployee{"ADM", "Quản trị", EmployeeRole::Admin});
     },
     R"({"employeeCode":"ADM","fullName":"Quản trị","role":"admin"})"},
    {"bootstrap", [] { return encoded(BootstrapStatus{true}); }, R"({"adminReady":true})"},
    {"import",
     [] {
       return encoded(OrderImportResult{18446744073709551615ull, 3, 1, ""});
     },
     R"({"orders":18446744073709551615,"items":3,"skippedRows":1,"sourceFile":""})"},
    {"recovery",
     [] {
       return encoded(RecoveryReport{4294967295u, 0, 2});
     },
     R"({"interruptedSessions":4294967295,"requeuedJobs":0,"recoveredFiles":2})"},
    {"cleanup",
     [] {
       return encoded(CleanupReport{1, 2, 3});
     },
     R"({"deleted":1,"missing":2,"skipped":3})"},
    {"source test",
     [] {
       return encoded(SourceTestResult{"data:image/jpeg;base64,/9j/", 1920, 1080, "h264"});
     },
     R"({"frameDataUrl":"data:image/jpeg;base64,/9j/","width":1920,"height":1080,"codec":"h264"})"},
    {"camera test", [] { return encoded(CameraTestResult{"data:image/jpeg;base64,"}); },
     R"({"frameDataUrl":"data:image/jpeg;base64,"})"},
    {"cameras",
     [] {
       return encoded(std::vector<CameraDevice>{{"USB Cam"}, {"HD \"Pro\""}});
     },
     R"([{"name":"USB Cam"},{"name":"HD \"Pro\""}])"},
    {"modes",
     [] {
       return encoded(
           CameraModeList{"USB Cam", {{1280, 720, 30, "mjpeg"}, {640, 480, 15, "yuyv422"}}});
     },
     R"({"deviceName":"USB Cam","modes":[{"width":1280,"height":720,"fps":30,"format":"mjpeg"},)"
     R"({"width":640,"height":480,"fps":15,"format":"yuyv422"}]})"},
    {"preview missing", [] { return encoded(std::optional<RecordingPreview>{}); }, "null"},
    {"preview",
     [] { return encoded(std::optional<RecordingPreview>{{"C:\\temp\\s\\cam1-preview.jpg"}}); },
     R"({"path":"C:\\temp\\s\\cam1-preview.jpg"})"},
    {"status event",
     [] {
       return encoded(RecordingStatusEvent{kCompletedId, "Completed",
                                           "Video đã ghép xong và lưu vào Tra cứu."});
     },
     R"({"sessionId":"5e2f8c7a-91d4-4b3e-8f60-7a1c2d3e4f50","status":"Completed",)"
     R"("message":"Video đã ghép xong và lưu vào Tra cứu."})"},
    {"text reply", [] { return *encode_text_reply("C:\\data\\backup\\app-1.db"); },
     R"("C:\\data\\backup\\app-1.db")"},
    {"control characters",
     [] { return encoded(CameraDevice{std::string("a\x01\x1f\x7f\b\f\n\r\t/", 10)}); },
     "{\"name\":\"a\\u0001\\u001f\x7f\\b\\f\\n\\r\\t/\"}"},
    {"text that is not UTF-8", [] { return encoded(CameraDevice{"Cam \xc3\x28"}); },
     "<write error: text contains invalid UTF-8 characters>"},
};

class ResultReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ResultReplies, WriteTheExactText) {
  EXPECT_EQ(GetParam().encode(), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Table, ResultReplies, ::testing::ValuesIn(kReplies),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

TEST(EmployeeRoleNames, RoundTripExactNamesOnly) {
  for (const auto role : {EmployeeRole::Packer, EmployeeRole::Manager, EmployeeRole::Admin}) {
    EXPECT_EQ(parse_employee_role(employee_role_name(role)), role);
  }
  EXPECT_EQ(parse_employee_role("Admin"), std::nullopt);
  EXPECT_EQ(parse_employee_role(" admin"), std::nullopt);
}

}  // namespace
