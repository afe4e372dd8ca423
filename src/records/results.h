#pragma once
// The result records of the commands and the payload of the recording status
// event. Each is written as compact JSON with its keys in the order of its
// fields, every key present, missing optional values as null (reply.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/camera_mode.h"
#include "records/json_write.h"
#include "records/reply.h"

namespace lumetra::records {

// The role of an employee, written as "packer", "manager" or "admin".
enum class EmployeeRole { Packer, Manager, Admin };

// "packer", "manager" or "admin".
std::string_view employee_role_name(EmployeeRole role);
// The role of exactly one of those names (case-sensitive), else none.
std::optional<EmployeeRole> parse_employee_role(std::string_view name);

// Reply of login_employee and create_first_admin.
struct SignedInEmployee {
  std::string employee_code{};
  std::string full_name{};
  EmployeeRole role = EmployeeRole::Packer;
};

// Reply of get_bootstrap_status: true once any employee row exists.
struct BootstrapStatus {
  bool admin_ready = false;
};

// One employee with session statistics (list_employees, save_employee).
struct EmployeeListItem {
  std::string employee_code{};
  std::string full_name{};
  std::string role{};
  bool is_active = false;
  std::string created_at{};
  std::int64_t total_sessions = 0;
  std::int64_t completed_sessions = 0;
  std::int64_t failed_sessions = 0;
  std::int64_t total_video_bytes = 0;
  std::optional<std::string> last_session_at{};
};

// One session row of a search page.
struct SessionListItem {
  std::string id{};
  std::string tracking_code{};
  std::string employee_code{};
  std::string workstation_code{};
  std::string status{};
  std::string started_at{};
  std::optional<std::string> ended_at{};
  bool has_final_video = false;
  std::optional<std::int64_t> duration_ms{};
  std::optional<std::int64_t> file_size_bytes{};
  std::string storage_status{};
  bool is_protected = false;
};

// Reply of search_sessions.
struct SessionPage {
  std::vector<SessionListItem> items{};
  std::uint32_t page = 0;
  std::uint32_t page_size = 0;
  std::uint64_t total = 0;
};

// One product line of an imported order.
struct MarketplaceOrderItem {
  std::string product_name{};
  std::optional<std::string> variation{};
  std::optional<std::string> sku{};
  std::int64_t quantity = 0;
};

// Reply of find_order when an imported order has the tracking code.
struct MarketplaceOrder {
  std::string tracking_code{};
  std::optional<std::string> order_code{};
  std::optional<std::string> order_status{};
  std::optional<std::string> shipping_status{};
  std::optional<std::string> buyer_name{};
  std::optional<std::string> channel{};
  std::vector<MarketplaceOrderItem> items{};
};

// Reply of import_orders.
struct OrderImportResult {
  std::uint64_t orders = 0;
  std::uint64_t items = 0;
  std::uint64_t skipped_rows = 0;
  std::string source_file{};
};

// Reply of run_recovery.
struct RecoveryReport {
  std::uint32_t interrupted_sessions = 0;
  std::uint32_t requeued_jobs = 0;
  std::uint32_t recovered_files = 0;
};

// Reply of cleanup_storage.
struct CleanupReport {
  std::uint32_t deleted = 0;
  std::uint32_t missing = 0;
  std::uint32_t skipped = 0;
};

// One local calendar day (YYYY-MM-DD) of the dashboard.
struct DashboardDay {
  std::string date{};
  std::int64_t total = 0;
  std::int64_t completed = 0;
  std::int64_t failed = 0;
};

// One workstation's counts over the dashboard range.
struct DashboardWorkstation {
  std::string workstation_code{};
  std::int64_t total = 0;
  std::int64_t completed = 0;
  std::int64_t failed = 0;
  std::optional<std::string> last_at{};
};

// One of the top employees of the dashboard range.
struct DashboardEmployee {
  std::string employee_code{};
  std::string full_name{};
  std::int64_t total = 0;
  std::int64_t completed = 0;
};

// One of the latest sessions on the dashboard.
struct DashboardRecentSession {
  std::string id{};
  std::string tracking_code{};
  std::string workstation_code{};
  std::string employee_code{};
  std::string status{};
  std::string started_at{};
  std::optional<std::int64_t> file_size_bytes{};
};

// Reply of get_dashboard.
struct Dashboard {
  std::int64_t range_days = 0;
  std::int64_t today_total = 0;
  std::int64_t today_completed = 0;
  std::int64_t today_failed = 0;
  std::int64_t active_now = 0;
  std::int64_t range_total = 0;
  std::int64_t range_completed = 0;
  std::int64_t range_failed = 0;
  std::int64_t video_bytes = 0;
  std::vector<DashboardDay> daily{};
  std::vector<DashboardWorkstation> by_workstation{};
  std::vector<DashboardEmployee> top_employees{};
  std::vector<DashboardRecentSession> recent{};
};

// Reply of scan_tracking_qr; none when no code was read.
struct ScannedTrackingCode {
  std::optional<std::string> tracking_code{};
};

// Reply of test_camera_source.
struct SourceTestResult {
  std::string frame_data_url{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string codec{};
};

// Reply of test_camera.
struct CameraTestResult {
  std::string frame_data_url{};
};

// One capture device of list_cameras.
struct CameraDevice {
  std::string name{};
};

// Reply of probe_camera.
struct CameraModeList {
  std::string device_name{};
  std::vector<CameraMode> modes{};
};

// Reply of get_recording_preview: the live preview image of one camera.
struct RecordingPreview {
  std::string path{};
};

// Payload of the event "recording://status".
struct RecordingStatusEvent {
  std::string session_id{};
  std::string status{};
  std::string message{};
};

// JSON values of each record, keys in field order.
WireJson to_json_value(const SignedInEmployee& value);
WireJson to_json_value(const BootstrapStatus& value);
WireJson to_json_value(const EmployeeListItem& value);
WireJson to_json_value(const SessionListItem& value);
WireJson to_json_value(const SessionPage& value);
WireJson to_json_value(const MarketplaceOrderItem& value);
WireJson to_json_value(const MarketplaceOrder& value);
WireJson to_json_value(const OrderImportResult& value);
WireJson to_json_value(const RecoveryReport& value);
WireJson to_json_value(const CleanupReport& value);
WireJson to_json_value(const DashboardDay& value);
WireJson to_json_value(const DashboardWorkstation& value);
WireJson to_json_value(const DashboardEmployee& value);
WireJson to_json_value(const DashboardRecentSession& value);
WireJson to_json_value(const Dashboard& value);
WireJson to_json_value(const ScannedTrackingCode& value);
WireJson to_json_value(const SourceTestResult& value);
WireJson to_json_value(const CameraTestResult& value);
WireJson to_json_value(const CameraDevice& value);
WireJson to_json_value(const CameraModeList& value);
WireJson to_json_value(const RecordingPreview& value);
WireJson to_json_value(const RecordingStatusEvent& value);

}  // namespace lumetra::records
