/*
 * Joins the area tables into the one table of the program and supplies the body of restart_app,
 * which needs the shell alone and no application state.
 */
#include "app/command_table.h"

#include <iterator>

#include "commands/auth.h"
#include "commands/cameras.h"
#include "commands/dashboard.h"
#include "commands/orders.h"
#include "commands/recording.h"
#include "commands/recovery.h"
#include "commands/retention.h"
#include "commands/sessions.h"
#include "commands/settings.h"

namespace lumetra::app {

CommandResult restart_app(const CommandContext& context, const records::CommandArgs&) {
  // The restart is requested before the reply is built, so the null reaches the caller only once
  // request_restart has returned.
  context.shell.request_restart();
  return Json(nullptr);
}

CommandTable command_table() {
  CommandTable table;
  // Parts are appended in the order listed, which sets the order of the finished table. Elements
  // of an initializer list are const, so each part is a copy that can then be moved from.
  for (CommandTable part :
       {commands::auth_commands(), commands::settings_commands(),
        CommandTable{{"restart_app", CommandThread::Main, restart_app}},
        commands::recovery_commands(), commands::camera_commands(), commands::recording_commands(),
        commands::session_commands(), commands::dashboard_commands(), commands::order_commands(),
        commands::retention_commands()}) {
    table.insert(table.end(), std::make_move_iterator(part.begin()),
                 std::make_move_iterator(part.end()));
  }
  return table;
}

}  // namespace lumetra::app
