#include "app/dispatcher.h"

#include <fmt/format.h>

#include <exception>
#include <memory>

#include "app/dispatcher_pool.h"
#include "base/logging.h"

namespace lumetra::app {

namespace {

// A body that throws has a fault of its own; the page still gets an answer
// instead of a call that never settles, and the log keeps the cause. The
// arguments are never logged, so no PIN or password reaches the file.
CommandResult run_body(const CommandSpec& spec, const CommandContext& context,
                       const records::CommandArgs& args) {
  try {
    return spec.body(context, args);
  } catch (const std::exception& error) {
    base::log_error("dispatcher", "command threw",
                    {{"command", spec.name}, {"error", error.what()}});
    return std::unexpected(Json(fmt::format("command {} failed: {}", spec.name, error.what())));
  } catch (...) {
    base::log_error("dispatcher", "command threw", {{"command", spec.name}});
    return std::unexpected(Json(fmt::format("command {} failed", spec.name)));
  }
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
