#pragma once
// Employee codes and PINs: normal forms, the PIN rule of employee editing,
// and Argon2id hashing. A PIN is only ever hashed or verified in its trimmed
// form and never leaves this file in clear.

#include <expected>
#include <string>
#include <string_view>

#include "application/auth/error.h"
#include "base/text.h"

namespace lumetra::application {

// Trimmed, ASCII letters a-z upper-cased; every other character unchanged.
std::string normalize_employee_code(std::string_view code);

// 4 to 32 ASCII letters or digits once trimmed, else ValidationFailed.
std::expected<void, AuthError> validate_pin(std::string_view pin);

// The Argon2id PHC string (97 characters) of the trimmed PIN under a fresh
// 16-byte salt from the system random generator; Storage on any failure.
std::expected<std::string, AuthError> hash_pin(std::string_view pin);

// Whether the trimmed PIN matches the stored PHC string, recomputed with the
// algorithm, version, costs and salt the string names. Anything that does not
// parse or cannot be computed is simply "no match".
bool verify_pin(std::string_view pin, std::string_view stored);

}  // namespace lumetra::application
