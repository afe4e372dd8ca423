/*
 * Registers the restart and recovery commands; the restart body is shared from command_table.h,
 * and recovery answers through reply_with.
 */
#include "app/command_entries.h"
#include "app/command_reply.h"
#include "app/command_table.h"
#include "commands/recovery.h"
#include "records/results.h"

namespace lumetra::app {
namespace {

CommandResult run_recovery(const CommandContext& context, const records::CommandArgs&) {
  return reply_with(commands::run_recovery(context.state()));
}

}  // namespace

CommandTable recovery_command_entries() {
  // The restart entry is marked for the main thread, unlike recovery, which is a task.
  return {
      {"restart_app", CommandThread::Main, restart_app},
      {"run_recovery", CommandThread::Task, run_recovery},
  };
}

}  // namespace lumetra::app
