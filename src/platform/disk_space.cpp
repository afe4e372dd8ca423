/*
 * Multiplies the free block count from statvfs by the fragment size, capping the result at the
 * largest 64-bit value.
 */
#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <limits>

namespace lumetra::platform {

std::expected<std::uint64_t, std::string> query_free_disk_space(
    const std::filesystem::path& folder) {
  struct statvfs info {};
  int result;
  do {
    result = ::statvfs(folder.c_str(), &info);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return std::unexpected(std::string(FREE_SPACE_ERROR));
  const std::uint64_t blocks = info.f_bavail;
  const std::uint64_t block_size = info.f_frsize;
  // Dividing the maximum avoids overflowing in the test itself: with 4096-byte blocks, 2^52 blocks
  // or more are capped.
  if (block_size != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / block_size) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return blocks * block_size;
}

}  // namespace lumetra::platform
