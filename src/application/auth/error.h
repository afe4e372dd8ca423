#pragma once
// The error of the sign-in commands and its wire form, the command error
// object {code, message, recoverable}.

#include <string_view>

#include "records/command_error.h"

namespace lumetra::application {

// Declaration order is part of the contract: it is the order the UI and the
// tests list the kinds in.
enum class AuthError {
  PinInvalid,
  Unauthorized,
  BootstrapAlreadyComplete,
  ValidationFailed,
  Storage,
};

// The text form of the error; it is also the message the user sees.
std::string_view auth_error_message(AuthError error);
// "PIN_INVALID" or "UNAUTHORIZED": four kinds share the second code, so only
// the message tells them apart.
std::string_view auth_error_code(AuthError error);
bool auth_error_recoverable(AuthError error);

records::CommandError to_command_error(AuthError error);
// The JSON error value the sign-in commands reply:
// {"code": ..., "message": ..., "recoverable": ...} in that key order.
records::WireJson encode_auth_error(AuthError error);

}  // namespace lumetra::application
