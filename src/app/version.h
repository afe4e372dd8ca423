#pragma once
#include <string_view>

namespace lumetra::app {
// The product version shown to the UI's version query.
std::string_view product_version();
}  // namespace lumetra::app
