#pragma once
// Command dispatch: the page invokes a command by name with one JSON object of
// arguments and gets back one JSON result or one error value.
//
// `dispatch_command` matches the name exactly against the command table. A
// main-thread command (restart_app) runs at once on the calling thread; every
// other command becomes a task on the worker pool and the call returns without
// waiting. Inside the task the body takes its arguments in order (see
// records/command_args.h; the first refusal text is the whole reply), then
// runs. Replies arrive in the order in which the calls finish.

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/core_utils.h"
#include "records/command_args.h"

namespace lumetra::state {
struct AppState;
}

namespace lumetra::app {

class TaskPool;

// Results keep their fields in the order the records declare them.
using Json = nlohmann::ordered_json;

// A command's result, or its error value: a JSON string or a CommandError
// object, passed to the page unchanged.
using CommandResult = std::expected<Json, Json>;

// What the shell offers commands besides the state: events to the page and
// the restart request.
class ShellServices : public base::EventEmitter {
 public:
  // Ends the event loop; on its way out the shell starts the program again
  // with the same arguments. Main thread only.
  virtual void request_restart() = 0;
};

struct CommandContext {
  // Present for every task command: commands are served only once start-up has
  // handed the state over.
  const state::AppState* app_state = nullptr;
  ShellServices& shell;

  const state::AppState& state() const { return *app_state; }
};

using CommandBody =
    std::function<CommandResult(const CommandContext&, const records::CommandArgs&)>;

enum class CommandThread { Task, Main };

struct CommandSpec {
  std::string name;
  CommandThread thread = CommandThread::Task;
  CommandBody body;
};

using CommandTable = std::vector<CommandSpec>;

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
