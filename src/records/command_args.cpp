/*
 * Finds one argument of a command call, reads it by type, and words the refusal when either step
 * fails. The typed extractors differ only in the reader they pass to extract_command_arg, which
 * looks the key up first and wraps the reason from either step in the same text.
 */
#include "records/command_args.h"

#include <fmt/core.h>

namespace lumetra::records {

std::string refuse_command_arg(std::string_view command, std::string_view key,
                               std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// Relies on the exact wording of refuse_command_arg, so both must change together. "invalid args
// `pin` for command `login`: bad" becomes "invalid args `pin` for command `login`".
std::string_view refusal_without_reason(std::string_view text) {
  constexpr std::string_view PREFIX = "invalid args `";
  constexpr std::string_view COMMAND = "` for command `";
  if (!text.starts_with(PREFIX)) return text;
  const std::size_t command = text.find(COMMAND, PREFIX.size());
  if (command == std::string_view::npos) return text;
  const std::size_t reason = text.find("`: ", command + COMMAND.size());
  if (reason == std::string_view::npos) return text;
  // The match starts at the backtick closing the command name; adding 1 keeps that backtick and
  // drops the colon.
  return text.substr(0, reason + 1);
}

// The returned pointer leads into args, so it holds only while args lives and is not changed.
ReadResult<const nlohmann::json*> lookup_command_arg(std::string_view command, std::string_view key,
                                                     const CommandArgs& args) {
  const auto* json = std::get_if<nlohmann::json>(&args);
  if (json == nullptr) {
    return std::unexpected(ReadError{
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    command, key)});
  }
  if (json->is_object()) {
    // An argument given as null is present: it is read (and refused) by its type.
    if (const auto member = json->find(key); member != json->end()) return &*member;
  }
  return std::unexpected(
      ReadError{fmt::format("command {} missing required key {}", command, key)});
}

ArgResult<std::string> extract_string_arg(std::string_view command, std::string_view key,
                                          const CommandArgs& args) {
  return extract_command_arg(command, key, args, read_string);
}

ArgResult<bool> extract_bool_arg(std::string_view command, std::string_view key,
                                 const CommandArgs& args) {
  return extract_command_arg(command, key, args, read_bool);
}

ArgResult<std::uint32_t> extract_u32_arg(std::string_view command, std::string_view key,
                                         const CommandArgs& args) {
  return extract_command_arg(command, key, args, read_u32);
}

}  // namespace lumetra::records
