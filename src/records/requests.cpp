/*
 * Binds the JSON keys of the request records to their C++ members, and commands to their
 * arguments. Each record reader owns a static field table and hands the value to RecordReader,
 * which takes an object by key or an array by position. The extractors pass a command name, an
 * argument name and a reader to extract_command_arg. The order of a table is part of the accepted
 * input, since the array form relies on it.
 */
#include "records/requests.h"

#include "records/record_reader.h"

namespace lumetra::records {

// The table is built on the first call and shared, unchanged, by later ones; C++ makes that
// initialisation thread-safe. In the array form ["a","b"] sets employee_code to "a" and pin to
// "b", so swapping the two entries would swap their meaning.
ReadResult<LoginRequest> read_login_request(const nlohmann::json& value) {
  static const RecordReader<LoginRequest> reader(
      "struct LoginRequest",
      {required_field("employeeCode", &LoginRequest::employee_code, read_string),
       required_field("pin", &LoginRequest::pin, read_string)});
  return reader.read(value);
}

// A present field of the wrong kind is reported before an absent one, because absent keys are
// looked for after the members are read: {"pin":5} fails on the type of pin, not on the missing
// employeeCode.
ReadResult<CreateFirstAdminRequest> read_create_first_admin_request(const nlohmann::json& value) {
  using R = CreateFirstAdminRequest;
  static const RecordReader<R> reader(
      "struct CreateFirstAdminRequest",
      {required_field("employeeCode", &R::employee_code, read_string),
       required_field("fullName", &R::full_name, read_string),
       required_field("pin", &R::pin, read_string)});
  return reader.read(value);
}

// An absent or null pin gives none in the object form. An array must still hold all five elements,
// with null for no pin; four give "invalid length 4, expected struct SaveEmployeeRequest with 5
// elements". The role is taken as any text.
ReadResult<SaveEmployeeRequest> read_save_employee_request(const nlohmann::json& value) {
  using R = SaveEmployeeRequest;
  static const RecordReader<R> reader(
      "struct SaveEmployeeRequest", {required_field("employeeCode", &R::employee_code, read_string),
                                     required_field("fullName", &R::full_name, read_string),
                                     required_field("role", &R::role, read_string),
                                     required_field("isActive", &R::is_active, read_bool),
                                     optional_field("pin", &R::pin, read_optional_string)});
  return reader.read(value);
}

// A filter that is absent or null becomes none, but an empty string is kept as a present, empty
// text. Both page numbers are required, so {} fails with "missing field `page`", the first
// required entry in the table; zero passes for either.
ReadResult<SearchSessionsRequest> read_search_sessions_request(const nlohmann::json& value) {
  using R = SearchSessionsRequest;
  static const RecordReader<R> reader(
      "struct SearchSessionsRequest",
      {optional_field("trackingCode", &R::tracking_code, read_optional_string),
       optional_field("employeeCode", &R::employee_code, read_optional_string),
       optional_field("workstationCode", &R::workstation_code, read_optional_string),
       optional_field("status", &R::status, read_optional_string),
       optional_field("from", &R::from, read_optional_string),
       optional_field("to", &R::to, read_optional_string),
       required_field("page", &R::page, read_u32),
       required_field("pageSize", &R::page_size, read_u32)});
  return reader.read(value);
}

// The optional order code stands third, so an array without one needs a null in its place:
// ["r","t",null,"e","w"].
ReadResult<StartRecordingRequest> read_start_recording_request(const nlohmann::json& value) {
  using R = StartRecordingRequest;
  static const RecordReader<R> reader(
      "struct StartRecordingRequest",
      {required_field("requestId", &R::request_id, read_string),
       required_field("trackingCode", &R::tracking_code, read_string),
       optional_field("orderCode", &R::order_code, read_optional_string),
       required_field("employeeCode", &R::employee_code, read_string),
       required_field("workstationCode", &R::workstation_code, read_string)});
  return reader.read(value);
}

// Even a single id is wrapped in a record: a bare JSON string is refused as an invalid type, while
// ["a"] is accepted.
ReadResult<StopRecordingRequest> read_stop_recording_request(const nlohmann::json& value) {
  static const RecordReader<StopRecordingRequest> reader(
      "struct StopRecordingRequest",
      {required_field("sessionId", &StopRecordingRequest::session_id, read_string)});
  return reader.read(value);
}

// The port must be a JSON number: "554" in quotes is an invalid type and 70000 an invalid value.
// Likewise subStream takes true or false, not 0 or 1.
ReadResult<RtspUrlRequest> read_rtsp_url_request(const nlohmann::json& value) {
  using R = RtspUrlRequest;
  static const RecordReader<R> reader(
      "struct RtspUrlRequest",
      {required_field("brand", &R::brand, read_string),
       required_field("host", &R::host, read_string), required_field("port", &R::port, read_u16),
       required_field("username", &R::username, read_string),
       required_field("password", &R::password, read_string),
       required_field("subStream", &R::sub_stream, read_bool)});
  return reader.read(value);
}

ArgResult<LoginRequest> extract_login_request_arg(const CommandArgs& args) {
  return extract_command_arg("login_employee", "request", args, read_login_request);
}

ArgResult<CreateFirstAdminRequest> extract_create_first_admin_request_arg(const CommandArgs& args) {
  return extract_command_arg("create_first_admin", "request", args,
                             read_create_first_admin_request);
}

ArgResult<SaveEmployeeRequest> extract_save_employee_request_arg(const CommandArgs& args) {
  return extract_command_arg("save_employee", "request", args, read_save_employee_request);
}

ArgResult<SearchSessionsRequest> extract_search_sessions_request_arg(const CommandArgs& args) {
  return extract_command_arg("search_sessions", "request", args, read_search_sessions_request);
}

ArgResult<StartRecordingRequest> extract_start_recording_request_arg(const CommandArgs& args) {
  return extract_command_arg("start_recording", "request", args, read_start_recording_request);
}

ArgResult<StopRecordingRequest> extract_stop_recording_request_arg(const CommandArgs& args) {
  return extract_command_arg("stop_recording", "request", args, read_stop_recording_request);
}

ArgResult<RtspUrlRequest> extract_rtsp_url_request_arg(const CommandArgs& args) {
  return extract_command_arg("build_rtsp_url", "request", args, read_rtsp_url_request);
}

// The argument is named "mode" here, not "request" as for the records above.
ArgResult<CameraMode> extract_camera_mode_arg(const CommandArgs& args) {
  return extract_command_arg("validate_camera_mode", "mode", args, read_camera_mode);
}

// Takes a bare integer, not a record: zero and negative numbers pass, while 7.0 is refused as a
// floating point value.
ArgResult<std::int64_t> extract_range_days_arg(const CommandArgs& args) {
  return extract_command_arg("get_dashboard", "rangeDays", args, read_i64);
}

}  // namespace lumetra::records
