/*
 * Translates a sign-in error into its message, code and recoverable flag, and combines the three
 * into the command error and its JSON form.
 */
#include "application/auth/error.h"

namespace lumetra::application {

std::string_view auth_error_message(AuthError error) {
  switch (error) {
    case AuthError::PinInvalid:
      return "PIN invalid";
    case AuthError::Unauthorized:
      return "unauthorized";
    case AuthError::BootstrapAlreadyComplete:
      return "bootstrap already complete";
    case AuthError::ValidationFailed:
      return "validation failed";
    case AuthError::Storage:
      return "auth storage error";
  }
  // Reached only by a value outside the declared kinds, each of which returns above; such a value
  // reads as a storage error.
  return "auth storage error";
}

std::string_view auth_error_code(AuthError error) {
  return error == AuthError::PinInvalid ? "PIN_INVALID" : "UNAUTHORIZED";
}

// ValidationFailed is recoverable although its code is UNAUTHORIZED, so the flag cannot be derived
// from the code.
bool auth_error_recoverable(AuthError error) {
  return error == AuthError::PinInvalid || error == AuthError::ValidationFailed;
}

records::CommandError to_command_error(AuthError error) {
  return {std::string(auth_error_code(error)), std::string(auth_error_message(error)),
          auth_error_recoverable(error)};
}

records::WireJson encode_auth_error(AuthError error) {
  return records::to_json_value(to_command_error(error));
}

}  // namespace lumetra::application
