#pragma once
// Takes one argument of a command call from the call's JSON arguments and
// reads it by its type; a call whose argument is absent or unreadable is
// refused with one text that names the argument, the command and the reason.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "records/json_read.h"

namespace lumetra::records {

// A call whose bridge delivered raw bytes instead of a JSON value.
struct RawBytesPayload {
  std::vector<std::uint8_t> bytes;
};

// The arguments of one command call: normally a JSON object keyed by argument name.
using CommandArgs = std::variant<nlohmann::json, RawBytesPayload>;

// An argument value, or the refusal text that is the call's whole reply.
template <class T>
using ArgResult = std::expected<T, std::string>;

// "invalid args `<key>` for command `<command>`: <reason>".
std::string refuse_command_arg(std::string_view command, std::string_view key,
                               std::string_view reason);

// A refusal made by refuse_command_arg cut before its reason, which may quote
// the refused value (a PIN, a password); any other text whole. For the log.
std::string_view refusal_without_reason(std::string_view text);

// The value under `key`, or the reason it cannot be taken (absent key, arguments not an object, raw
// bytes).
ReadResult<const nlohmann::json*> lookup_command_arg(std::string_view command, std::string_view key,
                                                     const CommandArgs& args);

// Takes argument `key` of `command` and reads it with `read` (json -> ReadResult<T>).
template <class Read>
auto extract_command_arg(std::string_view command, std::string_view key, const CommandArgs& args,
                         Read read)
    -> ArgResult<typename std::invoke_result_t<Read, const nlohmann::json&>::value_type> {
  auto value = lookup_command_arg(command, key, args);
  if (!value) return std::unexpected(refuse_command_arg(command, key, value.error().message));
  auto read_value = read(**value);
  if (!read_value) {
    return std::unexpected(refuse_command_arg(command, key, read_value.error().message));
  }
  return std::move(*read_value);
}

// A text argument (deviceName, sessionId, cameraId, workstationCode, trackingCode, path).
ArgResult<std::string> extract_string_arg(std::string_view command, std::string_view key,
                                          const CommandArgs& args);
// A boolean argument (creating, protected).
ArgResult<bool> extract_bool_arg(std::string_view command, std::string_view key,
                                 const CommandArgs& args);
// An unsigned 32-bit argument (width, height, fps).
ArgResult<std::uint32_t> extract_u32_arg(std::string_view command, std::string_view key,
                                         const CommandArgs& args);

}  // namespace lumetra::records
