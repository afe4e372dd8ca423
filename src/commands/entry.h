#pragma once
// A command's entry as a row of the dispatcher's table: the arguments are
// taken one by one in the command's order (the first refusal text is the whole
// reply, and neither the gate nor the body runs), then the command is called
// and its outcome becomes the reply.
//
// An argument reader is called with the command's name, the call's context
// and its arguments, and gives a records::ArgResult.

#include <functional>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "commands/command.h"
#include "commands/reply.h"
#include "records/command_args.h"

namespace lumetra::commands {

// A text argument under `key`.
inline auto text(std::string_view key) {
  return [key](std::string_view command, const CommandContext&, const records::CommandArgs& args) {
    return records::extract_string_arg(command, key, args);
  };
}

// A boolean argument under `key`.
inline auto flag(std::string_view key) {
  return [key](std::string_view command, const CommandContext&, const records::CommandArgs& args) {
    return records::extract_bool_arg(command, key, args);
  };
}

// An unsigned 32-bit argument under `key`.
inline auto u32(std::string_view key) {
  return [key](std::string_view command, const CommandContext&, const records::CommandArgs& args) {
    return records::extract_u32_arg(command, key, args);
  };
}

// An argument whose reader knows its own key and command (the request records).
template <class Read>
auto record(Read read) {
  return [read](std::string_view, const CommandContext&, const records::CommandArgs& args) {
    return read(args);
  };
}

// An argument whose reader knows its key and takes the command's name.
template <class Read>
auto named(Read read) {
  return [read](std::string_view command, const CommandContext&, const records::CommandArgs& args) {
    return read(command, args);
  };
}

// Not an argument: the shell's event channel, for the commands that tell the page.
inline auto page_events() {
  return [](std::string_view, const CommandContext& context, const records::CommandArgs&)
             -> records::ArgResult<std::reference_wrapper<base::EventSink>> {
    return std::ref(static_cast<base::EventSink&>(context.shell));
  };
}

template <class Take>
using TakenType =
    typename std::invoke_result_t<const Take&, std::string_view, const CommandContext&,
                                  const records::CommandArgs&>::value_type;

// Every argument in order, or the first refusal as the reply's error value.
template <class... Takes>
std::expected<std::tuple<TakenType<Takes>...>, Json> take_arguments(
    std::string_view command, const CommandContext& context, const records::CommandArgs& args,
    const Takes&... takes) {
  std::optional<std::string> refusal;
  // A command without arguments never calls it.
  [[maybe_unused]] auto take_one = [&]<class Take>(const Take& take) {
    std::optional<TakenType<Take>> value;
    if (refusal) return value;  // later arguments are not looked at
    auto taken = take(command, context, args);
    if (taken) {
      value.emplace(std::move(*taken));
    } else {
      refusal = std::move(taken.error());
    }
    return value;
  };
  // A braced list is evaluated left to right: the arguments' order is kept.
  std::tuple<std::optional<TakenType<Takes>>...> taken{take_one(takes)...};
  if (refusal) return std::unexpected(Json(std::move(*refusal)));
  return std::apply(
      [](auto&... value) { return std::tuple<TakenType<Takes>...>{std::move(*value)...}; }, taken);
}

// The table row of `command`, whose arguments are read by `takes` in order.
template <class Result, class... Args, class... Takes>
CommandSpec entry(const Command<Result, Args...>& command, Takes... takes) {
  static_assert(sizeof...(Args) == sizeof...(Takes), "one reader per argument of the body");
  return CommandSpec{
      .name = std::string(command.name),
      .thread = command.thread,
      .body = [command, takes...](const CommandContext& context,
                                  const records::CommandArgs& args) -> CommandResult {
        auto taken = take_arguments(command.name, context, args, takes...);
        if (!taken) return std::unexpected(std::move(taken.error()));
        return std::apply([&](auto&... value) { return reply(command(context.state(), value...)); },
                          *taken);
      }};
}

}  // namespace lumetra::commands
