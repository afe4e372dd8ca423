/*
 * Reads a file in chunks of up to 64 KiB until its end, retrying interrupted reads and dropping
 * the partial content on any other error.
 */
#include "platform/file_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.h"

namespace lumetra::platform {

std::expected<std::string, base::IoError> read_whole_file(const std::filesystem::path& path) {
  const base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(base::io_error_from_errno("open", path));
  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    // Zero marks the end of the file, so its size is never needed beforehand.
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(base::io_error_from_errno("read", path));
    }
    content.append(buffer, static_cast<size_t>(count));
  }
  return content;
}

}  // namespace lumetra::platform
