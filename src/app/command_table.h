#pragma once
// The program's command table: every command the page may invoke, by name.

#include "app/dispatcher.h"

namespace lumetra::app {

// Every command whose body exists, in the order of the command reference.
CommandTable command_table();

// Replies null and asks the shell to end the loop and start the program again
// with the same arguments. Nothing is checked or awaited: running recordings
// and merges are cut off and put right by the next start's recovery.
CommandResult restart_app(const CommandContext& context, const records::CommandArgs& args);

}  // namespace lumetra::app
