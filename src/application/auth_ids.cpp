/*
 * Draws a random UUID through libuuid and returns it as lower-case text.
 */
#include "application/auth_ids.h"

#include <uuid/uuid.h>

namespace lumetra::application {

std::string new_row_id() {
  uuid_t bytes;
  uuid_generate_random(bytes);
  // 36 characters plus the terminating zero.
  char text[37];
  uuid_unparse_lower(bytes, text);
  return text;
}

}  // namespace lumetra::application
