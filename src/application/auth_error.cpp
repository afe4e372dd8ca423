/*
 * Turns an AuthError into the JSON object reported for it, with code, message and recoverable flag
 * in that order, which ordered_json keeps.
 */
#include "application/auth_error.h"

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
  // Reached only by a value outside the enum.
  return "auth storage error";
}

// Everything except PinInvalid shares one code, storage and validation failures included; only the
// message tells those apart.
std::string_view auth_error_code(AuthError error) {
  return error == AuthError::PinInvalid ? "PIN_INVALID" : "UNAUTHORIZED";
}

bool auth_error_recoverable(AuthError error) {
  return error == AuthError::PinInvalid || error == AuthError::ValidationFailed;
}

nlohmann::ordered_json encode_auth_error(AuthError error) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["code"] = auth_error_code(error);
  object["message"] = auth_error_message(error);
  object["recoverable"] = auth_error_recoverable(error);
  return object;
}

}  // namespace lumetra::application
