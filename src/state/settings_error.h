#pragma once
// The error of the settings file functions and the settings validation: one
// text, and where it came from. The text is the underlying error's own (the
// platform's file error, the JSON reader's message or a fixed validation text).

#include <string>

namespace lumetra::state {

enum class SettingsErrorKind {
  Io,          // reading, writing, renaming or creating a folder or file
  Json,        // parsing or typed reading of the document, or writing it
  Validation,  // a rule of validate_settings
};

struct SettingsError {
  SettingsErrorKind kind;
  std::string message;
};

}  // namespace lumetra::state
