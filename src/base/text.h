#pragma once
// Text helpers shared by every layer: codes, names and paths typed by people
// are trimmed of Unicode white space before they are compared or stored.

#include <string>
#include <string_view>

namespace lumetra::base {

// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without White_Space characters at either end. A malformed UTF-8
// sequence is not white space, so it stops the trimming where it stands.
std::string_view trim_white_space(std::string_view text);

// Codes (employee, workstation) compare trimmed with ASCII letters upper-cased;
// device names and stream addresses trimmed with ASCII letters lower-cased.
// Letters outside ASCII are left as they are.
std::string trim_and_ascii_upper(std::string_view text);
std::string trim_and_ascii_lower(std::string_view text);

}  // namespace lumetra::base
