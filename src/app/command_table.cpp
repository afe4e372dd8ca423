#include "app/command_table.h"

#include <iterator>

#include "app/command_entries.h"

namespace lumetra::app {

CommandResult restart_app(const CommandContext& context, const records::CommandArgs&) {
  context.shell.request_restart();
  return Json(nullptr);
}

CommandTable command_table() {
  CommandTable table;
  for (CommandTable part :
       {auth_command_entries(), settings_command_entries(), recovery_command_entries(),
        camera_command_entries(), recording_command_entries(), session_command_entries(),
        dashboard_command_entries(), order_command_entries(), retention_command_entries()}) {
    table.insert(table.end(), std::make_move_iterator(part.begin()),
                 std::make_move_iterator(part.end()));
  }
  return table;
}

}  // namespace lumetra::app
