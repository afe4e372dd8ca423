/*
 * Makes a random UUID with libuuid and returns its 36 characters without the closing NUL.
 */
#include "base/uuid.h"

#include <uuid/uuid.h>

namespace lumetra::base {

std::string new_uuid_v4() {
  uuid_t bytes;
  uuid_generate_random(bytes);
  char text[37];
  uuid_unparse_lower(bytes, text);
  return std::string(text, 36);
}

}  // namespace lumetra::base
