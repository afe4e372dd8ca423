#pragma once
// The window's icons at several sizes, compiled in as PNG files.

#include <cstddef>
#include <span>

namespace lumetra::shell {

struct WindowIconImage {
  const unsigned char* data;
  std::size_t size;
};

std::span<const WindowIconImage> window_icon_images();

}  // namespace lumetra::shell
