/*
 * Connects order import and order lookup to their bodies; both take a single string argument and
 * answer through reply_with.
 */
#include "app/command_entries.h"
#include "app/command_reply.h"
#include "base/expected.h"
#include "commands/orders_commands.h"
#include "records/command_args.h"
#include "records/results.h"

namespace lumetra::app {
namespace {

// The path goes on as plain text; this wrapper does not open the file, so a file problem can
// surface only through the body's outcome.
CommandResult import_orders(const CommandContext& context, const records::CommandArgs& args) {
  LUMETRA_TRY(auto path, records::extract_string_arg("import_orders", "path", args));
  return reply_with(commands::import_orders(context.state(), path));
}

CommandResult find_order(const CommandContext& context, const records::CommandArgs& args) {
  LUMETRA_TRY(auto code, records::extract_string_arg("find_order", "trackingCode", args));
  return reply_with(commands::find_order(context.state(), code));
}

}  // namespace

CommandTable order_command_entries() {
  return {
      {"import_orders", CommandThread::Task, import_orders},
      {"find_order", CommandThread::Task, find_order},
  };
}

}  // namespace lumetra::app
