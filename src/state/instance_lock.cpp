/*
 * Lets one process at a time hold a data root, through flock on a file inside it, and carries that
 * lock across an exec. hand_over_on_exec leaves the descriptor open for the next image and names
 * its number in the environment; acquire there takes it over, or else opens and locks the file
 * itself. keep_handed_over_lock_from_children has to run before the new program starts any child,
 * since the descriptor arrives inheritable.
 */
#include "state/instance_lock.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/directories.h"

namespace lumetra::state {
namespace {

std::string system_text(int error) {
  return std::generic_category().message(error);
}

// The false flag marks an ordinary failure, as opposed to a data root that is already in use. The
// caller passes errno as a value, so later calls cannot change it.
InstanceLockError io_failure(std::string_view operation, const std::filesystem::path& path,
                             int error) {
  return {false, fmt::format("{} {}: {}", operation, path.string(), system_text(error))};
}

// Device and inode together identify a file. This rejects a number that now belongs to some other
// open file, and a lock file that was replaced under the same path.
bool same_file(int fd, const std::filesystem::path& path) {
  struct stat by_fd {};
  struct stat by_path {};
  if (fstat(fd, &by_fd) != 0 || stat(path.c_str(), &by_path) != 0) return false;
  return by_fd.st_dev == by_path.st_dev && by_fd.st_ino == by_path.st_ino;
}

// The descriptor number that LUMETRA_INSTANCE_LOCK_FD names, or -1.
int handed_over_number() {
  const char* text = std::getenv(INSTANCE_LOCK_FD_ENV);
  if (text == nullptr) return -1;
  const std::string_view value(text);
  int fd = -1;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), fd);
  // The whole value must be one non-negative number: "7" gives 7, while "", "7x" and "-3" give -1.
  if (ec != std::errc() || end != value.data() + value.size() || fd < 0) return -1;
  return fd;
}

// The descriptor that a restarting program handed over, when it is the lock
// file of this data root; the variable is cleared either way so that it cannot
// leak into the environment of child processes.
int adopt_handed_over(const std::filesystem::path& lock_path) {
  const int fd = handed_over_number();
  unsetenv(INSTANCE_LOCK_FD_ENV);
  if (fd < 0) return -1;
  // F_GETFD fails when the number is not an open descriptor.
  if (fcntl(fd, F_GETFD) < 0 || !same_file(fd, lock_path)) return -1;
  if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return -1;
  // The open file description already holds the lock; this only confirms it.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return -1;
  return fd;
}

}  // namespace

// Only marks the descriptor close-on-exec. The variable stays set, because acquire still has to
// read it.
void keep_handed_over_lock_from_children() {
  const int fd = handed_over_number();
  if (fd < 0) return;
  const int flags = fcntl(fd, F_GETFD);
  if (flags >= 0) (void)fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

std::expected<InstanceLock, InstanceLockError> InstanceLock::acquire(
    const std::filesystem::path& data_root) {
  if (auto created = base::create_private_directories(data_root); !created) {
    return std::unexpected(InstanceLockError{false, created.error().message});
  }

  std::filesystem::path lock_path = data_root / INSTANCE_LOCK_FILE_NAME;
  // Adoption has to come first: flock belongs to the open file description, so opening the file
  // anew would conflict with the handed-over lock even inside this process.
  if (int fd = adopt_handed_over(lock_path); fd >= 0) {
    return InstanceLock(base::UniqueFd(fd), lock_path);
  }

  // O_CLOEXEC applies from the moment of opening, so a child started by another thread cannot
  // carry the lock past an exec.
  base::UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600));
  if (!fd.valid()) return std::unexpected(io_failure("open", lock_path, errno));
  while (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    // A signal interrupted the call, which says nothing about the lock, so it is tried again.
    if (error == EINTR) continue;
    // Another open file description holds the lock; the true flag lets callers tell this case from
    // an I/O failure.
    if (error == EWOULDBLOCK) {
      return std::unexpected(InstanceLockError{
          true, fmt::format("Lumetra is already running with the data folder {}; close it first.",
                            data_root.string())});
    }
    return std::unexpected(io_failure("lock", lock_path, error));
  }
  return InstanceLock(std::move(fd), lock_path);
}

std::expected<void, std::string> InstanceLock::hand_over_on_exec() const {
  if (!fd_.valid()) return std::unexpected(std::string("instance lock is not held"));
  int flags = fcntl(fd_.get(), F_GETFD);
  // Only the close-on-exec bit is cleared, so the descriptor, and the lock with it, survives the
  // exec.
  if (flags < 0 || fcntl(fd_.get(), F_SETFD, flags & ~FD_CLOEXEC) != 0) {
    return std::unexpected(system_text(errno));
  }
  if (setenv(INSTANCE_LOCK_FD_ENV, std::to_string(fd_.get()).c_str(), 1) != 0) {
    return std::unexpected(system_text(errno));
  }
  return {};
}

}  // namespace lumetra::state
