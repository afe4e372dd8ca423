#include <nlohmann/json.hpp>

#include "app/command_entries.h"
#include "app/command_reply.h"
#include "base/expected.h"
#include "commands/settings_commands.h"
#include "records/reply.h"
#include "state/settings_json.h"

namespace lumetra::app {
namespace {

// The camera layer's listing of a local camera's capture modes. No listing is
// available in this build, so an enabled local camera cannot be confirmed and
// a save that holds one is refused with the camera text.
class CaptureModeLister final : public commands::VideoModeLister {
 public:
  std::expected<std::vector<records::CameraMode>, std::string> list_video_modes(
      const std::filesystem::path&, std::string_view) override {
    return std::unexpected(std::string("camera mode listing is not available"));
  }
};

// A reply encoded by its own writer, as a JSON value for the bridge.
CommandResult encoded(std::expected<std::string, std::string> text) {
  if (!text) return std::unexpected(Json(text.error()));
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
  CaptureModeLister lister;
  auto saved = commands::save_settings(context.state(), settings, lister);
  if (!saved) return std::unexpected(Json(saved.error()));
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
