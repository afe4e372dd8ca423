#pragma once
// The request records that commands receive as arguments, their readers, and
// the argument extractors that refuse a call with the one argument-error text.
// Reading tests only JSON kinds and number ranges; content rules belong to the
// command that receives the record.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "records/camera_mode.h"
#include "records/command_args.h"
#include "records/json_read.h"

namespace lumetra::records {

// The argument `request` of login_employee.
struct LoginRequest {
  std::string employee_code{};
  std::string pin{};
  friend bool operator==(const LoginRequest&, const LoginRequest&) = default;
};

// The argument `request` of create_first_admin.
struct CreateFirstAdminRequest {
  std::string employee_code{};
  std::string full_name{};
  std::string pin{};
  friend bool operator==(const CreateFirstAdminRequest&, const CreateFirstAdminRequest&) = default;
};

// The argument `request` of save_employee; `pin` is a new PIN, none to keep the old one.
struct SaveEmployeeRequest {
  std::string employee_code{};
  std::string full_name{};
  std::string role{};
  bool is_active = false;
  std::optional<std::string> pin{};
  friend bool operator==(const SaveEmployeeRequest&, const SaveEmployeeRequest&) = default;
};

// The argument `request` of search_sessions: optional filters and the page wanted.
struct SearchSessionsRequest {
  std::optional<std::string> tracking_code{};
  std::optional<std::string> employee_code{};
  std::optional<std::string> workstation_code{};
  std::optional<std::string> status{};
  std::optional<std::string> from{};  // inclusive lower bound of the start time
  std::optional<std::string> to{};    // exclusive upper bound of the start time
  std::uint32_t page = 0;
  std::uint32_t page_size = 0;
  friend bool operator==(const SearchSessionsRequest&, const SearchSessionsRequest&) = default;
};

// The argument `request` of start_recording.
struct StartRecordingRequest {
  std::string request_id{};
  std::string tracking_code{};
  std::optional<std::string> order_code{};
  std::string employee_code{};
  std::string workstation_code{};
  friend bool operator==(const StartRecordingRequest&, const StartRecordingRequest&) = default;
};

// The argument `request` of stop_recording.
struct StopRecordingRequest {
  std::string session_id{};
  friend bool operator==(const StopRecordingRequest&, const StopRecordingRequest&) = default;
};

// The argument `request` of build_rtsp_url.
struct RtspUrlRequest {
  std::string brand{};
  std::string host{};
  std::uint16_t port = 0;
  std::string username{};
  std::string password{};
  bool sub_stream = false;
  friend bool operator==(const RtspUrlRequest&, const RtspUrlRequest&) = default;
};

// Readers of each record, in the object or array form.
ReadResult<LoginRequest> read_login_request(const nlohmann::json& value);
ReadResult<CreateFirstAdminRequest> read_create_first_admin_request(const nlohmann::json& value);
ReadResult<SaveEmployeeRequest> read_save_employee_request(const nlohmann::json& value);
ReadResult<SearchSessionsRequest> read_search_sessions_request(const nlohmann::json& value);
ReadResult<StartRecordingRequest> read_start_recording_request(const nlohmann::json& value);
ReadResult<StopRecordingRequest> read_stop_recording_request(const nlohmann::json& value);
ReadResult<RtspUrlRequest> read_rtsp_url_request(const nlohmann::json& value);

// Argument extractors: each takes its argument of its command, or gives the refusal text.
ArgResult<LoginRequest> extract_login_request_arg(const CommandArgs& args);
ArgResult<CreateFirstAdminRequest> extract_create_first_admin_request_arg(const CommandArgs& args);
ArgResult<SaveEmployeeRequest> extract_save_employee_request_arg(const CommandArgs& args);
ArgResult<SearchSessionsRequest> extract_search_sessions_request_arg(const CommandArgs& args);
ArgResult<StartRecordingRequest> extract_start_recording_request_arg(const CommandArgs& args);
ArgResult<StopRecordingRequest> extract_stop_recording_request_arg(const CommandArgs& args);
ArgResult<RtspUrlRequest> extract_rtsp_url_request_arg(const CommandArgs& args);
ArgResult<CameraMode> extract_camera_mode_arg(const CommandArgs& args);
// `rangeDays` of get_dashboard: any signed 64-bit integer (the command clamps it).
ArgResult<std::int64_t> extract_range_days_arg(const CommandArgs& args);

}  // namespace lumetra::records
