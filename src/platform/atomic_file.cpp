/*
 * Replaces files durably, passing the first failure back as a base::IoError that names the step
 * and the path. write_file_atomically fills and flushes the temporary file, then hands over to
 * replace_file, which renames it and flushes the target's folder. Both paths must lie on the same
 * filesystem, since rename(2) cannot cross from one to another.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/unique_fd.h"

namespace lumetra::platform {

namespace fs = std::filesystem;

namespace {

// A bare name such as "a.db" has an empty parent, which open would reject, so "." stands in for
// the working folder.
fs::path folder_of(const fs::path& path) {
  fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

std::expected<void, base::IoError> write_all(int fd, std::string_view bytes, const fs::path& path) {
  // write may accept only part of the bytes: if it takes 4 of 10, the next pass offers the
  // remaining 6.
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(base::io_error_from_errno("write", path));
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

}  // namespace

std::expected<void, base::IoError> sync_file(const fs::path& path) {
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(base::io_error_from_errno("open", path));
  if (::fsync(fd.get()) != 0) return std::unexpected(base::io_error_from_errno("flush", path));
  return {};
}

std::expected<void, base::IoError> sync_directory(const fs::path& folder) {
  base::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(base::io_error_from_errno("open folder", folder));
  if (::fsync(fd.get()) != 0)
    return std::unexpected(base::io_error_from_errno("flush folder", folder));
  return {};
}

std::expected<void, base::IoError> replace_file(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return std::unexpected(base::io_error_from_errno("rename " + from.string() + " to", to));
  }
  // An error from this flush comes after the rename, so `to` already shows the new content
  // although its durability is unconfirmed.
  return sync_directory(folder_of(to));
}

std::expected<void, base::IoError> write_file_atomically(const fs::path& target,
                                                         const fs::path& temp_path,
                                                         std::string_view bytes, mode_t mode) {
  {
    base::UniqueFd fd(::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (fd.get() < 0) return std::unexpected(base::io_error_from_errno("create", temp_path));
    // A temporary file left by an earlier run keeps its old mode through O_TRUNC.
    if (::fchmod(fd.get(), mode) != 0) {
      return std::unexpected(base::io_error_from_errno("set mode of", temp_path));
    }
    if (auto written = write_all(fd.get(), bytes, temp_path); !written) return written;
    if (::fsync(fd.get()) != 0)
      return std::unexpected(base::io_error_from_errno("flush", temp_path));
    // Closed explicitly because a destructor could not return the error, and a failed close must
    // stop the rename below.
    if (fd.close() != 0) return std::unexpected(base::io_error_from_errno("close", temp_path));
  }
  return replace_file(temp_path, target);
}

}  // namespace lumetra::platform
