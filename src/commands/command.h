#pragma once
// What a command is: its name, the thread it runs on, who may run it and its
// body. The page invokes a command by name with one JSON object of arguments
// and gets back one JSON result or one error value.
//
// A command's entry (`Command`) is declared once, in its area's header, and
// is both the typed call (the gate checked, then the body) and, with the keys
// of its arguments, the dispatcher's table entry (the arguments taken in
// order, then the typed call, then the reply shaped).

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "application/auth/access.h"
#include "base/event_sink.h"
#include "records/command_args.h"
#include "records/command_error.h"
#include "state/app_state.h"

namespace lumetra::commands {

// Results keep their fields in the order the records declare them.
using Json = nlohmann::ordered_json;

// A command's result, or its error value: a JSON string or a CommandError
// object, passed to the page unchanged.
using CommandResult = std::expected<Json, Json>;

// What the shell offers commands besides the state: events to the page and
// the restart request. Work a command leaves running reports through
// handle(), which the shell closes before it goes.
class ShellServices : public base::EventSink {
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

// One row of the dispatcher's table.
struct CommandSpec {
  std::string name;
  CommandThread thread = CommandThread::Task;
  CommandBody body;
};

using CommandTable = std::vector<CommandSpec>;

// Who may run a command.
struct Gate {
  enum class Kind {
    Open,      // anybody, signed in or not
    SignedIn,  // somebody is signed in; the database is not asked
    Roles,     // an active employee whose stored role is listed (every role when none is)
  };
  Kind kind = Kind::Open;
  application::RoleList roles{};
  // The administrative commands (employees, settings, backup) answer a
  // database failure with their own text.
  bool administrative = false;
};

inline constexpr Gate OPEN{};
inline constexpr Gate SIGNED_IN{Gate::Kind::SignedIn};
inline constexpr Gate EVERY_ROLE{Gate::Kind::Roles, application::ALL_ROLES};
inline constexpr Gate MANAGERS{Gate::Kind::Roles, application::MANAGER_ROLES};
inline constexpr Gate ADMINISTRATORS{Gate::Kind::Roles, application::ADMIN_ROLES};
inline constexpr Gate ADMINISTRATION{Gate::Kind::Roles, application::ADMIN_ROLES, true};
inline constexpr Gate ACTIVE_EMPLOYEE{Gate::Kind::Roles, {}, true};

// The one who passed the gate. Behind an open gate nobody is named; behind
// SIGNED_IN the code is the slot's as held and the role is not read.
struct Caller {
  const state::AppState& state;
  std::string employee_code;
  std::string role;
};

std::expected<Caller, application::AccessRefusal> pass_gate(const state::AppState& state,
                                                            const Gate& gate);

// A refusal in the error type of the command it refuses: a plain text, or,
// for the recording commands, their CommandError.
void refusal_as(const Gate& gate, application::AccessRefusal refusal, std::string& out);
void refusal_as(const Gate& gate, application::AccessRefusal refusal, records::CommandError& out);

// A command's entry: `body` runs only for a caller that passed `gate`.
template <class Result, class... Args>
struct Command {
  std::string_view name;
  CommandThread thread = CommandThread::Task;
  Gate gate;
  Result (*body)(const Caller&, Args...);

  Result operator()(const state::AppState& state, Args... args) const {
    auto caller = pass_gate(state, gate);
    if (!caller) {
      typename Result::error_type refused;
      refusal_as(gate, caller.error(), refused);
      return std::unexpected(std::move(refused));
    }
    return body(*caller, std::forward<Args>(args)...);
  }
};

}  // namespace lumetra::commands
