#pragma once
#include <string>

namespace lumetra::base {
// A new random UUID version 4 in canonical lower-case hyphenated text.
std::string new_uuid_v4();
}  // namespace lumetra::base
