#include "app/dispatcher.h"

#include <fmt/format.h>

#include <exception>
#include <memory>
#include <optional>

#include "app/dispatcher_pool.h"
#include "base/logging.h"
#include "base/url_mask.h"

namespace lumetra::app {

namespace {

// What the log keeps of a cause: every address's password masked. The
// arguments themselves are never logged, so no PIN or password reaches the file.
std::string loggable(std::string_view cause) {
  return base::mask_url_passwords_in_text(cause);
}

// An error reply is an outcome the command foresaw (a refusal, a failure it
// handled), logged as a warning; a body that throws has a fault of its own,
// logged as an error (see run_body). Either way, once, here.
void log_error_reply(const CommandSpec& spec, const Json& error) {
  if (error.is_string()) {
    const std::string_view text =
        records::refusal_without_reason(error.get_ref<const std::string&>());
    base::log_warn("dispatcher", "command failed",
                   {{"command", spec.name}, {"error", loggable(text)}});
    return;
  }
  const auto text_member = [&](const char* key) -> std::string {
    if (!error.is_object()) return {};
    const auto member = error.find(key);
    return member != error.end() && member->is_string() ? member->get<std::string>()
                                                        : std::string();
  };
  const std::string cause = error.is_object() ? text_member("message") : error.dump();
  base::log_warn(
      "dispatcher", "command failed",
      {{"command", spec.name}, {"code", text_member("code")}, {"error", loggable(cause)}});
}

// The page gets an answer even from a body that throws, instead of a call that never settles.
CommandResult run_body(const CommandSpec& spec, const CommandContext& context,
                       const records::CommandArgs& args) {
  std::optional<CommandResult> result;
  try {
    result = spec.body(context, args);
  } catch (const std::exception& error) {
    base::log_error("dispatcher", "command threw",
                    {{"command", spec.name}, {"error", loggable(error.what())}});
    return std::unexpected(Json(fmt::format("command {} failed: {}", spec.name, error.what())));
  } catch (...) {
    base::log_error("dispatcher", "command threw", {{"command", spec.name}});
    return std::unexpected(Json(fmt::format("command {} failed", spec.name)));
  }
  if (!*result) log_error_reply(spec, result->error());
  return std::move(*result);
}

}  // namespace

std::string command_not_found(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

Dispatcher::Dispatcher(CommandTable table, ShellServices& shell, TaskPool& pool)
    : table_(std::move(table)), shell_(shell), pool_(pool) {}

bool Dispatcher::dispatch_command(std::string_view name, records::CommandArgs args, ReplyFn reply) {
  const CommandSpec* spec = nullptr;
  for (const CommandSpec& candidate : table_) {
    if (candidate.name == name) {
      spec = &candidate;
      break;
    }
  }
  if (spec == nullptr) return false;

  CommandContext context{state_, shell_};
  if (spec->thread == CommandThread::Main) {
    reply(run_body(*spec, context, args));
    return true;
  }
  pool_.submit([spec, context, args = std::move(args), reply = std::move(reply)] {
    reply(run_body(*spec, context, args));
  });
  return true;
}

}  // namespace lumetra::app
