#include "commands/reply.h"

#include "state/settings_json.h"

namespace lumetra::commands {
namespace {

// A reply encoded by its own writer, as a JSON value for the bridge.
CommandResult encoded(std::expected<std::string, std::string> text) {
  if (!text) return std::unexpected(Json(text.error()));
  return Json::parse(*text);
}

}  // namespace

CommandResult reply_value(const state::AppSettings& settings) {
  auto value = state::settings_to_json_value(settings);
  if (!value) return std::unexpected(Json(value.error().message));
  return std::move(*value);
}

CommandResult reply_value(RuntimeSettings runtime) {
  return encoded(encode_runtime_settings(std::move(runtime)));
}

CommandResult reply_value(StorageRootsCheck check) {
  return encoded(encode_storage_roots_check(std::move(check)));
}

}  // namespace lumetra::commands
