/*
 * Adapts the settings and backup functions of the commands namespace to the dispatcher's table. An
 * entry calls its function on the application state and turns the outcome into one JSON value or
 * one JSON error. Results that have their own text encoder pass through encoded, which parses that
 * text back into JSON. The entries that take a settings record read it from the arguments before
 * they touch the state; the others ignore their arguments. All five are marked Task, so they run
 * on pool threads and may overlap.
 */
#include <nlohmann/json.hpp>

#include "app/command_entries.h"
#include "app/command_reply.h"
#include "base/expected.h"
#include "commands/settings_commands.h"
#include "infrastructure/capture/capture_backend.h"
#include "records/reply.h"
#include "state/settings_json.h"

namespace lumetra::app {
namespace {

// The modes of a local camera as the capture backend of this run lists them
// (the machine's devices, or the test cameras).
class CaptureModeLister final : public commands::VideoModeLister {
 public:
  // Holds a reference only, so the backend must outlive the lister; save_settings builds one on
  // its stack for a single call.
  explicit CaptureModeLister(const capture::CaptureBackend& backend) : backend_(backend) {}

  // The path is ignored: the backend is asked by device name alone. A backend error is passed on
  // as its own text, while a device without modes gives an empty list, not an error.
  std::expected<std::vector<records::CameraMode>, std::string> list_video_modes(
      const std::filesystem::path&, std::string_view device_name) override {
    auto listed = backend_.list_modes(device_name);
    if (!listed) return std::unexpected(std::move(listed.error()));
    std::vector<records::CameraMode> modes;
    modes.reserve(listed->size());
    for (capture::CaptureMode& mode : *listed) {
      modes.push_back({mode.width, mode.height, mode.fps, std::move(mode.format)});
    }
    return modes;
  }

 private:
  const capture::CaptureBackend& backend_;
};

// A reply encoded by its own writer, as a JSON value for the bridge.
CommandResult encoded(std::expected<std::string, std::string> text) {
  // The error becomes a JSON string, which the dispatcher logs as plain text rather than looking
  // for code and message members.
  if (!text) return std::unexpected(Json(text.error()));
  // Malformed text would make parse throw; run_body in the dispatcher catches that and still sends
  // the page an error reply.
  return Json::parse(*text);
}

CommandResult get_settings(const CommandContext& context, const records::CommandArgs&) {
  LUMETRA_TRY(state::AppSettings settings, commands::get_settings(context.state()));
  auto value = state::settings_to_json_value(settings);
  if (!value) return std::unexpected(Json(value.error().message));
  return std::move(*value);
}

CommandResult get_runtime_settings(const CommandContext& context, const records::CommandArgs&) {
  auto runtime = commands::get_runtime_settings(context.state());
  if (!runtime) return std::unexpected(Json(runtime.error()));
  return encoded(commands::encode_runtime_settings(std::move(*runtime)));
}

CommandResult validate_storage_roots(const CommandContext& context,
                                     const records::CommandArgs& args) {
  LUMETRA_TRY(auto settings, state::read_settings_argument("validate_storage_roots", args));
  auto check = commands::validate_storage_roots(context.state(), settings);
  if (!check) return std::unexpected(Json(check.error()));
  return encoded(commands::encode_storage_roots_check(std::move(*check)));
}

CommandResult save_settings(const CommandContext& context, const records::CommandArgs& args) {
  LUMETRA_TRY(auto settings, state::read_settings_argument("save_settings", args));
  CaptureModeLister lister(*context.state().recording.capture);
  auto saved = commands::save_settings(context.state(), settings, lister);
  if (!saved) return std::unexpected(Json(saved.error()));
  // A successful save has no data to return, so the page receives JSON null.
  return Json(nullptr);
}

CommandResult backup_database_file(const CommandContext& context, const records::CommandArgs&) {
  auto path = commands::backup_database_file(context.state());
  if (!path) return std::unexpected(Json(path.error()));
  return Json(std::move(*path));
}

}  // namespace

CommandTable settings_command_entries() {
  return {
      {"get_settings", CommandThread::Task, get_settings},
      {"get_runtime_settings", CommandThread::Task, get_runtime_settings},
      {"validate_storage_roots", CommandThread::Task, validate_storage_roots},
      {"save_settings", CommandThread::Task, save_settings},
      {"backup_database_file", CommandThread::Task, backup_database_file},
  };
}

}  // namespace lumetra::app
