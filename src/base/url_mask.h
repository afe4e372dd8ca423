#pragma once
// Hiding the password of a stream address wherever an address is shown or
// written down: replies to employees who may not see it, and the log.

#include <string>
#include <string_view>

namespace lumetra::base {

inline constexpr std::string_view MASKED_PASSWORD = "***";

// The address with the password of its user information replaced by "***"
// (the user name stays); an address without a password is returned unchanged.
std::string mask_url_password(std::string_view url);

// Free text (an error's cause) with the password of every address in it
// masked as above. An address in text has no clear end, so its authority is
// taken to run to the next "/", "?" or "#": when in doubt, more is hidden,
// never less.
std::string mask_url_passwords_in_text(std::string_view text);

}  // namespace lumetra::base
