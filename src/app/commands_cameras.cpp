/*
 * Connects the page's camera, RTSP and QR commands to their bodies. Wrappers read arguments in the
 * command's order, stop at the first refusal, and pass the values on with the application state.
 * Most outcomes go through reply_with; the mode check and the URL builder shape their replies by
 * hand because they don't answer with a record.
 */
#include "app/command_entries.h"
#include "app/command_reply.h"
#include "base/expected.h"
#include "commands/camera_commands.h"
#include "records/reply.h"
#include "records/requests.h"
#include "records/results.h"
#include "state/settings_json.h"

namespace lumetra::app {
namespace {

CommandResult list_cameras(const CommandContext& context, const records::CommandArgs&) {
  return reply_with(commands::list_cameras(context.state()));
}

CommandResult probe_camera(const CommandContext& context, const records::CommandArgs& args) {
  LUMETRA_TRY(auto name, records::extract_string_arg("probe_camera", "deviceName", args));
  return reply_with(commands::probe_camera(context.state(), name));
}

// Success is reported by null alone, and a refusal carries the body's error. The page therefore
// tells the two apart by success or failure, not by a value.
CommandResult validate_camera_mode(const CommandContext& context,
                                   const records::CommandArgs& args) {
  LUMETRA_TRY(auto name, records::extract_string_arg("validate_camera_mode", "deviceName", args));
  LUMETRA_TRY(auto mode, records::extract_camera_mode_arg(args));
  auto valid = commands::validate_camera_mode(context.state(), name, mode);
  if (!valid) return std::unexpected(Json(valid.error()));
  return Json(nullptr);
}

// Extraction order decides which refusal is seen: if both width and fps are malformed, the page
// hears about width. The numbers are read as unsigned 32-bit values and reach the body in the same
// order, so swapping two of them here would still compile.
CommandResult test_camera(const CommandContext& context, const records::CommandArgs& args) {
  LUMETRA_TRY(auto name, records::extract_string_arg("test_camera", "deviceName", args));
  LUMETRA_TRY(auto width, records::extract_u32_arg("test_camera", "width", args));
  LUMETRA_TRY(auto height, records::extract_u32_arg("test_camera", "height", args));
  LUMETRA_TRY(auto fps, records::extract_u32_arg("test_camera", "fps", args));
  return reply_with(commands::test_camera(context.state(), name, width, height, fps));
}

// Takes a whole camera source where test_camera takes a device name. The source is read by the
// extractor in the state namespace, the size and rate by the same one as in test_camera.
CommandResult test_camera_source(const CommandContext& context, const records::CommandArgs& args) {
  LUMETRA_TRY(auto source, state::extract_camera_source_arg(args));
  LUMETRA_TRY(auto width, records::extract_u32_arg("test_camera_source", "width", args));
  LUMETRA_TRY(auto height, records::extract_u32_arg("test_camera_source", "height", args));
  LUMETRA_TRY(auto fps, records::extract_u32_arg("test_camera_source", "fps", args));
  return reply_with(commands::test_camera_source(context.state(), source, width, height, fps));
}

CommandResult build_rtsp_url(const CommandContext& context, const records::CommandArgs& args) {
  LUMETRA_TRY(auto request, records::extract_rtsp_url_request_arg(args));
  // The URL is wrapped directly as a JSON value, since reply_with would look for a to_json_value
  // overload, which belongs to records.
  auto url = commands::build_rtsp_url(context.state(), request);
  if (!url) return std::unexpected(Json(url.error()));
  return Json(*url);
}

// The key given to the extractor is the argument name the page must send; it has to change on both
// sides together.
CommandResult scan_tracking_qr(const CommandContext& context, const records::CommandArgs& args) {
  LUMETRA_TRY(auto code, records::extract_string_arg("scan_tracking_qr", "workstationCode", args));
  return reply_with(commands::scan_tracking_qr(context.state(), code));
}

}  // namespace

// The strings are the names the page invokes, and those passed to the extractors above repeat
// them. Renaming a command means changing both.
CommandTable camera_command_entries() {
  return {
      {"list_cameras", CommandThread::Task, list_cameras},
      {"probe_camera", CommandThread::Task, probe_camera},
      {"validate_camera_mode", CommandThread::Task, validate_camera_mode},
      {"test_camera", CommandThread::Task, test_camera},
      {"test_camera_source", CommandThread::Task, test_camera_source},
      {"build_rtsp_url", CommandThread::Task, build_rtsp_url},
      {"scan_tracking_qr", CommandThread::Task, scan_tracking_qr},
  };
}

}  // namespace lumetra::app
