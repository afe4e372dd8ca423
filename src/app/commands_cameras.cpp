#include "app/command_entries.h"
#include "app/command_reply.h"
#include "base/expected.h"
#include "commands/camera_commands.h"
#include "records/reply.h"
#include "records/requests.h"
#include "records/results.h"

namespace lumetra::app {
namespace {

CommandResult list_cameras(const CommandContext& context, const records::CommandArgs&) {
  return reply_with(commands::list_cameras(context.state()));
}

CommandResult probe_camera(const CommandContext& context, const records::CommandArgs& args) {
  LUMETRA_TRY(auto name, records::extract_string_arg("probe_camera", "deviceName", args));
  return reply_with(commands::probe_camera(context.state(), name));
}

CommandResult validate_camera_mode(const CommandContext& context,
                                   const records::CommandArgs& args) {
  LUMETRA_TRY(auto name, records::extract_string_arg("validate_camera_mode", "deviceName", args));
  LUMETRA_TRY(auto mode, records::extract_camera_mode_arg(args));
  auto valid = commands::validate_camera_mode(context.state(), name, mode);
  if (!valid) return std::unexpected(Json(valid.error()));
  return Json(nullptr);
}

}  // namespace

CommandTable camera_command_entries() {
  return {
      {"list_cameras", CommandThread::Task, list_cameras},
      {"probe_camera", CommandThread::Task, probe_camera},
      {"validate_camera_mode", CommandThread::Task, validate_camera_mode},
  };
}

}  // namespace lumetra::app
