/*
 * Connects the page's sign-in and employee commands to their bodies in the commands namespace. A
 * wrapper extracts its arguments, calls the body with the application state and turns the outcome
 * into a reply, mostly through reply_with. The table at the end binds the names the page uses to
 * these wrappers.
 */
#include "app/command_entries.h"
#include "app/command_reply.h"
#include "base/expected.h"
#include "commands/auth_commands.h"
#include "commands/employees_commands.h"
#include "records/requests.h"
#include "records/results.h"

namespace lumetra::app {
namespace {

// The commands:: qualifier matters: unqualified, the name would find this wrapper instead of the
// body.
CommandResult get_bootstrap_status(const CommandContext& context, const records::CommandArgs&) {
  return reply_with(commands::get_bootstrap_status(context.state()));
}

CommandResult login_employee(const CommandContext& context, const records::CommandArgs& args) {
  // A failed extraction leaves the wrapper here with the refusal as the reply, so the body never
  // sees a half-read request.
  LUMETRA_TRY(auto request, records::extract_login_request_arg(args));
  return reply_with(commands::login_employee(context.state(), request));
}

CommandResult create_first_admin(const CommandContext& context, const records::CommandArgs& args) {
  LUMETRA_TRY(auto request, records::extract_create_first_admin_request_arg(args));
  return reply_with(commands::create_first_admin(context.state(), request));
}

// The body's result is not examined, so the page gets null whenever the call returns.
CommandResult logout_employee(const CommandContext& context, const records::CommandArgs&) {
  commands::logout_employee(context.state());
  return Json(nullptr);
}

CommandResult list_employees(const CommandContext& context, const records::CommandArgs&) {
  return reply_with(commands::list_employees(context.state()));
}

CommandResult save_employee(const CommandContext& context, const records::CommandArgs& args) {
  LUMETRA_TRY(auto request, records::extract_save_employee_request_arg(args));
  // Read after the request: if both are malformed, the page gets the refusal for the request. The
  // flag travels beside the request and is handed to the body as a separate argument.
  LUMETRA_TRY(bool creating, records::extract_bool_arg("save_employee", "creating", args));
  return reply_with(commands::save_employee(context.state(), request, creating));
}

}  // namespace

CommandTable auth_command_entries() {
  return {
      {"get_bootstrap_status", CommandThread::Task, get_bootstrap_status},
      {"login_employee", CommandThread::Task, login_employee},
      {"create_first_admin", CommandThread::Task, create_first_admin},
      {"logout_employee", CommandThread::Task, logout_employee},
      {"list_employees", CommandThread::Task, list_employees},
      {"save_employee", CommandThread::Task, save_employee},
  };
}

}  // namespace lumetra::app
