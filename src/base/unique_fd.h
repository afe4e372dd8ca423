#pragma once
// The one owner of a file descriptor: move-only, closed when the owner goes
// unless released first. The closer is a parameter so that a descriptor that
// came through a test seam (a played device) is closed through that seam.

#include <unistd.h>

#include <utility>

namespace lumetra::base {

// close(2).
struct CloseDescriptor {
  int operator()(int fd) const noexcept { return ::close(fd); }
};

template <class Closer>
class BasicUniqueFd {
 public:
  BasicUniqueFd() = default;
  explicit BasicUniqueFd(int fd, Closer closer = Closer()) noexcept
      : fd_(fd), closer_(std::move(closer)) {}
  BasicUniqueFd(BasicUniqueFd&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), closer_(std::move(other.closer_)) {}
  BasicUniqueFd& operator=(BasicUniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
      closer_ = std::move(other.closer_);
    }
    return *this;
  }
  BasicUniqueFd(const BasicUniqueFd&) = delete;
  BasicUniqueFd& operator=(const BasicUniqueFd&) = delete;
  ~BasicUniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }

  // Gives the descriptor up without closing it.
  int release() noexcept { return std::exchange(fd_, -1); }

  // Closes the held descriptor (if any) and holds `fd` instead.
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) (void)closer_(fd_);
    fd_ = fd;
  }

  // Closes now and returns what the close returned (0, or -1 with errno set),
  // for callers that must report a failing close: a delayed write error shows
  // only there. 0 when nothing was held.
  int close() noexcept {
    if (fd_ < 0) return 0;
    return closer_(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
  [[no_unique_address]] Closer closer_{};
};

using UniqueFd = BasicUniqueFd<CloseDescriptor>;

}  // namespace lumetra::base
