#pragma once
// How a command body's outcome becomes the page's reply; shared by the
// command entries of every area.

#include <expected>
#include <string>

#include "app/dispatcher.h"
#include "records/command_error.h"
#include "records/reply.h"

namespace lumetra::app {

inline Json error_value(const records::CommandError& error) {
  return records::to_json_value(error);
}
inline Json error_value(const std::string& text) {
  return Json(text);
}

// A body's outcome as the page receives it. A result type needs a
// `to_json_value` beside its record.
template <class T, class E>
CommandResult reply_with(std::expected<T, E> outcome) {
  if (!outcome) return std::unexpected(error_value(outcome.error()));
  // Unqualified, so each area's record header supplies its own overload.
  using records::to_json_value;
  return Json(to_json_value(*outcome));
}

}  // namespace lumetra::app
