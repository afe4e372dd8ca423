#include "app/command_table.h"

namespace lumetra::app {

CommandResult restart_app(const CommandContext& context, const records::CommandArgs&) {
  context.shell.request_restart();
  return Json(nullptr);
}

CommandTable command_table() {
  CommandTable table;
  table.push_back({"restart_app", CommandThread::Main, restart_app});
  return table;
}

}  // namespace lumetra::app
