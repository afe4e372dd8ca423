#pragma once
// How a command's typed outcome becomes the page's reply: the error value as
// a plain JSON string or the CommandError object; the result as its record's
// JSON (a list as an array, a missing value as null), a text as a string,
// nothing as null.

#include <expected>
#include <string>
#include <type_traits>

#include "commands/command.h"
#include "commands/settings_checks.h"
#include "records/reply.h"
#include "state/settings_model.h"

namespace lumetra::commands {

inline Json error_value(const records::CommandError& error) {
  return records::to_json_value(error);
}
inline Json error_value(const std::string& text) {
  return Json(text);
}

// The settings replies have writers of their own, which fail only for a path
// that is not valid UTF-8.
CommandResult reply_value(const state::AppSettings& settings);
CommandResult reply_value(RuntimeSettings runtime);
CommandResult reply_value(StorageRootsCheck check);

template <class T>
CommandResult reply_value(const T& value) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return Json(std::string(value));
  } else {
    // Unqualified, so each area's record header supplies its own overload.
    using records::to_json_value;
    return Json(to_json_value(value));
  }
}

template <class T, class E>
CommandResult reply(std::expected<T, E> outcome) {
  if (!outcome) return std::unexpected(error_value(outcome.error()));
  if constexpr (std::is_void_v<T>) {
    return Json(nullptr);
  } else {
    return reply_value(std::move(*outcome));
  }
}

}  // namespace lumetra::commands
