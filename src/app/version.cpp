/*
 * Supplies the product version from LUMETRA_VERSION, fixed when the program is built.
 */
#include "app/version.h"

namespace lumetra::app {
std::string_view product_version() { return LUMETRA_VERSION; }
}  // namespace lumetra::app
