/*
 * Connects the storage clean-up command to its body; it takes no arguments from the page, and the
 * outcome goes through reply_with.
 */
#include "app/command_entries.h"
#include "app/command_reply.h"
#include "commands/retention.h"
#include "records/results.h"

namespace lumetra::app {
namespace {

CommandResult cleanup_storage(const CommandContext& context, const records::CommandArgs&) {
  return reply_with(commands::cleanup_storage(context.state()));
}

}  // namespace

CommandTable retention_command_entries() {
  return {
      {"cleanup_storage", CommandThread::Task, cleanup_storage},
  };
}

}  // namespace lumetra::app
