#pragma once
// Command dispatch: the page invokes a command by name with one JSON object of
// arguments and gets back one JSON result or one error value.
//
// `dispatch_command` matches the name exactly against the command table. A
// main-thread command (restart_app) runs at once on the calling thread; every
// other command becomes a task on the worker pool and the call returns without
// waiting. Inside the task the body takes its arguments in order (the first
// refusal text is the whole reply), checks who may run it, then runs (see
// commands/entry.h). Replies arrive in the order in which the calls finish.

#include <functional>
#include <string>
#include <string_view>

#include "commands/command.h"
#include "records/command_args.h"

namespace lumetra::app {

class TaskPool;

// What a command is lives with the command bodies; dispatch only looks names up.
using commands::CommandBody;
using commands::CommandContext;
using commands::CommandResult;
using commands::CommandSpec;
using commands::CommandTable;
using commands::CommandThread;
using commands::Json;
using commands::ShellServices;

// "Command {} not found": the shell's refusal of a name outside the table.
std::string command_not_found(std::string_view name);

class Dispatcher {
 public:
  using ReplyFn = std::function<void(CommandResult)>;

  Dispatcher(CommandTable table, ShellServices& shell, TaskPool& pool);

  // The state every command receives; set once by set-up.
  void set_state(const state::AppState* state) { state_ = state; }

  // False when `name` is not in the table (nothing runs, `reply` is not
  // called); true otherwise, and `reply` is called exactly once: on this
  // thread for a main-thread command, on a worker thread for a task.
  bool dispatch_command(std::string_view name, records::CommandArgs args, ReplyFn reply);

  const CommandTable& table() const { return table_; }

 private:
  CommandTable table_;
  ShellServices& shell_;
  TaskPool& pool_;
  const state::AppState* state_ = nullptr;
};

}  // namespace lumetra::app
