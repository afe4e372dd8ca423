/*
 * Turns the result records into JSON objects for replies and events, and maps employee roles to
 * and from their wire names. Each to_json_value overload builds one object and copies the fields
 * in the order the keys are to appear, so reordering the assignments changes the text that is
 * sent. Optional fields pass through nullable, which keeps the key present with null when there is
 * no value. Records that hold lists call to_json_value again on the list, so the nested rows use
 * the same conventions. The functions share no state and check no values.
 */
#include "records/results.h"

namespace lumetra::records {

// The views returned point at string literals, so they stay valid for the life of the program.
std::string_view employee_role_name(EmployeeRole role) {
  switch (role) {
    case EmployeeRole::Packer:
      return "packer";
    case EmployeeRole::Manager:
      return "manager";
    case EmployeeRole::Admin:
      return "admin";
  }
  // Reached only by a value outside the three enumerators, such as one made by a cast; it gets the
  // name of the first role.
  return "packer";
}

// Compares the text with employee_role_name for each role, so the spellings live in one place. A
// new role must also join this list, or its name is written but not read back. "admin" gives
// Admin, while "Admin" and an empty text give none.
std::optional<EmployeeRole> parse_employee_role(std::string_view name) {
  for (const auto role : {EmployeeRole::Packer, EmployeeRole::Manager, EmployeeRole::Admin}) {
    if (employee_role_name(role) == name) return role;
  }
  return std::nullopt;
}

// The role is an enum here and leaves as its wire name, so EmployeeRole::Manager is written as
// "manager".
WireJson to_json_value(const SignedInEmployee& value) {
  WireJson out = WireJson::object();
  out["employeeCode"] = value.employee_code;
  out["fullName"] = value.full_name;
  out["role"] = employee_role_name(value.role);
  return out;
}

WireJson to_json_value(const BootstrapStatus& value) {
  WireJson out = WireJson::object();
  out["adminReady"] = value.admin_ready;
  return out;
}

// Unlike in SignedInEmployee, the role is already text here and is copied unchanged, without
// passing through employee_role_name.
WireJson to_json_value(const EmployeeListItem& value) {
  WireJson out = WireJson::object();
  out["employeeCode"] = value.employee_code;
  out["fullName"] = value.full_name;
  out["role"] = value.role;
  out["isActive"] = value.is_active;
  out["createdAt"] = value.created_at;
  out["totalSessions"] = value.total_sessions;
  out["completedSessions"] = value.completed_sessions;
  out["failedSessions"] = value.failed_sessions;
  out["totalVideoBytes"] = value.total_video_bytes;
  // Null for an employee without a last session; the key is still written.
  out["lastSessionAt"] = nullable(value.last_session_at);
  return out;
}

// The end time, duration and file size are each optional on their own, so a row can carry some of
// them and null for the others.
WireJson to_json_value(const SessionListItem& value) {
  WireJson out = WireJson::object();
  out["id"] = value.id;
  out["trackingCode"] = value.tracking_code;
  out["employeeCode"] = value.employee_code;
  out["workstationCode"] = value.workstation_code;
  out["status"] = value.status;
  out["startedAt"] = value.started_at;
  out["endedAt"] = nullable(value.ended_at);
  out["hasFinalVideo"] = value.has_final_video;
  // Null means that no duration is known, which differs from a duration of 0.
  out["durationMs"] = nullable(value.duration_ms);
  out["fileSizeBytes"] = nullable(value.file_size_bytes);
  out["storageStatus"] = value.storage_status;
  out["isProtected"] = value.is_protected;
  return out;
}

// The paging numbers are copied as given; nothing here compares the length of items with pageSize
// or total.
WireJson to_json_value(const SessionPage& value) {
  WireJson out = WireJson::object();
  out["items"] = to_json_value(value.items);
  out["page"] = value.page;
  out["pageSize"] = value.page_size;
  out["total"] = value.total;
  return out;
}

// Only the variation and the sku may be null; the product name and quantity are written in any
// case.
WireJson to_json_value(const MarketplaceOrderItem& value) {
  WireJson out = WireJson::object();
  out["productName"] = value.product_name;
  out["variation"] = nullable(value.variation);
  out["sku"] = nullable(value.sku);
  out["quantity"] = value.quantity;
  return out;
}

// The tracking code is the one text field that must be present, since an order is found by it; the
// other five may be null.
WireJson to_json_value(const MarketplaceOrder& value) {
  WireJson out = WireJson::object();
  out["trackingCode"] = value.tracking_code;
  out["orderCode"] = nullable(value.order_code);
  out["orderStatus"] = nullable(value.order_status);
  out["shippingStatus"] = nullable(value.shipping_status);
  out["buyerName"] = nullable(value.buyer_name);
  out["channel"] = nullable(value.channel);
  out["items"] = to_json_value(value.items);
  return out;
}

// Here items is a count, unlike the items of SessionPage and MarketplaceOrder, which are lists.
WireJson to_json_value(const OrderImportResult& value) {
  WireJson out = WireJson::object();
  out["orders"] = value.orders;
  out["items"] = value.items;
  out["skippedRows"] = value.skipped_rows;
  out["sourceFile"] = value.source_file;
  return out;
}

WireJson to_json_value(const RecoveryReport& value) {
  WireJson out = WireJson::object();
  out["interruptedSessions"] = value.interrupted_sessions;
  out["requeuedJobs"] = value.requeued_jobs;
  out["recoveredFiles"] = value.recovered_files;
  return out;
}

WireJson to_json_value(const CleanupReport& value) {
  WireJson out = WireJson::object();
  out["deleted"] = value.deleted;
  out["missing"] = value.missing;
  out["skipped"] = value.skipped;
  return out;
}

// The counts are copied side by side, and total is not derived from completed and failed.
WireJson to_json_value(const DashboardDay& value) {
  WireJson out = WireJson::object();
  out["date"] = value.date;
  out["total"] = value.total;
  out["completed"] = value.completed;
  out["failed"] = value.failed;
  return out;
}

WireJson to_json_value(const DashboardWorkstation& value) {
  WireJson out = WireJson::object();
  out["workstationCode"] = value.workstation_code;
  out["total"] = value.total;
  out["completed"] = value.completed;
  out["failed"] = value.failed;
  out["lastAt"] = nullable(value.last_at);
  return out;
}

// Carries no failed count, unlike the day and workstation rows.
WireJson to_json_value(const DashboardEmployee& value) {
  WireJson out = WireJson::object();
  out["employeeCode"] = value.employee_code;
  out["fullName"] = value.full_name;
  out["total"] = value.total;
  out["completed"] = value.completed;
  return out;
}

WireJson to_json_value(const DashboardRecentSession& value) {
  WireJson out = WireJson::object();
  out["id"] = value.id;
  out["trackingCode"] = value.tracking_code;
  out["workstationCode"] = value.workstation_code;
  out["employeeCode"] = value.employee_code;
  out["status"] = value.status;
  out["startedAt"] = value.started_at;
  out["fileSizeBytes"] = nullable(value.file_size_bytes);
  return out;
}

// The totals are taken as they stand in the record rather than summed from the lists, so whoever
// fills the record must keep the two in agreement.
WireJson to_json_value(const Dashboard& value) {
  WireJson out = WireJson::object();
  out["rangeDays"] = value.range_days;
  out["todayTotal"] = value.today_total;
  out["todayCompleted"] = value.today_completed;
  out["todayFailed"] = value.today_failed;
  out["activeNow"] = value.active_now;
  out["rangeTotal"] = value.range_total;
  out["rangeCompleted"] = value.range_completed;
  out["rangeFailed"] = value.range_failed;
  out["videoBytes"] = value.video_bytes;
  out["daily"] = to_json_value(value.daily);
  out["byWorkstation"] = to_json_value(value.by_workstation);
  out["topEmployees"] = to_json_value(value.top_employees);
  out["recent"] = to_json_value(value.recent);
  return out;
}

// When no code was read the reply is still an object, {"trackingCode":null}, not a bare null.
WireJson to_json_value(const ScannedTrackingCode& value) {
  WireJson out = WireJson::object();
  out["trackingCode"] = nullable(value.tracking_code);
  return out;
}

WireJson to_json_value(const SourceTestResult& value) {
  WireJson out = WireJson::object();
  out["frameDataUrl"] = value.frame_data_url;
  out["width"] = value.width;
  out["height"] = value.height;
  out["codec"] = value.codec;
  return out;
}

WireJson to_json_value(const CameraTestResult& value) {
  WireJson out = WireJson::object();
  out["frameDataUrl"] = value.frame_data_url;
  return out;
}

WireJson to_json_value(const CameraDevice& value) {
  WireJson out = WireJson::object();
  out["name"] = value.name;
  return out;
}

// The modes are converted by the overload that belongs to CameraMode, not by one defined here.
WireJson to_json_value(const CameraModeList& value) {
  WireJson out = WireJson::object();
  out["deviceName"] = value.device_name;
  out["modes"] = to_json_value(value.modes);
  return out;
}

WireJson to_json_value(const RecordingPreview& value) {
  WireJson out = WireJson::object();
  out["path"] = value.path;
  return out;
}

WireJson to_json_value(const RecordingStatusEvent& value) {
  WireJson out = WireJson::object();
  out["sessionId"] = value.session_id;
  out["status"] = value.status;
  out["message"] = value.message;
  return out;
}

}  // namespace lumetra::records
