#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <system_error>
#include <utility>

#include "base/expected.h"

extern char** environ;

namespace lumetra::platform {
namespace {

std::string os_error_text(int error) {
  return std::system_category().message(error);
}

// Closes the descriptor on every path unless released.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A descriptor numbered 0 to 2 (possible when the program was started with a
// standard stream closed) would be overwritten by the child's own redirections.
std::expected<Fd, std::string> above_stdio(Fd fd) {
  if (fd.get() > STDERR_FILENO) return fd;
  int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return base::fail(os_error_text(errno));
  return Fd(moved);
}

struct Pipe {
  Fd read_end;
  Fd write_end;
};

std::expected<Pipe, std::string> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return base::fail(os_error_text(errno));
  Pipe pipe{Fd(fds[0]), Fd(fds[1])};
  LUMETRA_TRY(pipe.read_end, above_stdio(std::move(pipe.read_end)));
  LUMETRA_TRY(pipe.write_end, above_stdio(std::move(pipe.write_end)));
  return pipe;
}

class SpawnActions {
 public:
  SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// Wires one output stream of the child. Returns our end of a pipe, if any.
std::expected<Fd, std::string> wire_output(SpawnActions& actions, const OutputTarget& target,
                                           int child_fd, std::vector<Fd>& child_ends) {
  switch (target.kind) {
    case OutputTarget::Kind::null_device:
      ::posix_spawn_file_actions_addopen(actions.get(), child_fd, "/dev/null", O_WRONLY, 0);
      return Fd();
    case OutputTarget::Kind::pipe: {
      LUMETRA_TRY(Pipe pipe, make_pipe());
      ::posix_spawn_file_actions_adddup2(actions.get(), pipe.write_end.get(), child_fd);
      child_ends.push_back(std::move(pipe.write_end));
      return std::move(pipe.read_end);
    }
    case OutputTarget::Kind::file: {
      Fd file(::open(target.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
      if (file.get() < 0) return base::fail(os_error_text(errno));
      LUMETRA_TRY(file, above_stdio(std::move(file)));
      ::posix_spawn_file_actions_adddup2(actions.get(), file.get(), child_fd);
      child_ends.push_back(std::move(file));
      return Fd();
    }
  }
  return Fd();
}

ExitStatus status_from_wait(int raw) {
  if (WIFSIGNALED(raw)) return ExitStatus::killed_by(WTERMSIG(raw));
  return ExitStatus::exited_with(WEXITSTATUS(raw));
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  // Without it (an old kernel or a filter that forbids it) the waits poll instead.
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

constexpr int EXIT_POLL_TICK_MS = 10;

}  // namespace

std::optional<Deadline> deadline_after(std::chrono::nanoseconds limit) {
  const Deadline now = std::chrono::steady_clock::now();
  if (limit <= std::chrono::nanoseconds::zero()) return now;
  if (limit > Deadline::max() - now) return std::nullopt;
  return now + std::chrono::duration_cast<Deadline::duration>(limit);
}

void ignore_sigpipe() {
  struct sigaction action = {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

std::string ExitStatus::describe() const {
  if (kind == Kind::signaled) return "killed by signal " + std::to_string(value);
  return "exit code " + std::to_string(value);
}

std::expected<ChildProcess, std::string> ChildProcess::spawn(const ProcessSpec& spec) {
  SpawnActions actions;
  SpawnAttributes attributes;
  std::vector<Fd> child_ends;  // closed in the parent once the child has them

  Fd stdin_ours;
  if (spec.stdin_mode == StdinMode::pipe) {
    LUMETRA_TRY(Pipe pipe, make_pipe());
    ::posix_spawn_file_actions_adddup2(actions.get(), pipe.read_end.get(), STDIN_FILENO);
    child_ends.push_back(std::move(pipe.read_end));
    stdin_ours = std::move(pipe.write_end);
  } else {
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  LUMETRA_TRY(Fd stdout_ours, wire_output(actions, spec.stdout_target, STDOUT_FILENO, child_ends));
  LUMETRA_TRY(Fd stderr_ours, wire_output(actions, spec.stderr_target, STDERR_FILENO, child_ends));
  // Whatever other descriptors the program holds, with or without
  // close-on-exec, never reach the child.
  ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);

  // Its own process group, so a kill reaches whatever it starts; default
  // signal handling, since ignored signals (our SIGPIPE) would be inherited.
  sigset_t all_signals;
  sigset_t no_signals;
  sigfillset(&all_signals);
  sigemptyset(&no_signals);
  ::posix_spawnattr_setflags(
      attributes.get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  ::posix_spawnattr_setpgroup(attributes.get(), 0);
  ::posix_spawnattr_setsigmask(attributes.get(), &no_signals);
  ::posix_spawnattr_setsigdefault(attributes.get(), &all_signals);

  std::vector<std::string> argv_text;
  argv_text.reserve(spec.arguments.size() + 1);
  argv_text.push_back(spec.program.string());
  argv_text.insert(argv_text.end(), spec.arguments.begin(), spec.arguments.end());
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, spec.program.c_str(), actions.get(), attributes.get(),
                               argv.data(), environ);
  if (rc != 0) return base::fail(os_error_text(rc));

  ChildProcess child;
  child.pid_ = pid;
  child.pidfd_ = open_pidfd(pid);
  child.stdin_fd_ = stdin_ours.release();
  child.stdout_fd_ = stdout_ours.release();
  child.stderr_fd_ = stderr_ours.release();
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      stdin_fd_(std::exchange(other.stdin_fd_, -1)),
      stdout_fd_(std::exchange(other.stdout_fd_, -1)),
      stderr_fd_(std::exchange(other.stderr_fd_, -1)),
      status_(std::move(other.status_)),
      stdout_buffer_(std::move(other.stdout_buffer_)),
      stderr_buffer_(std::move(other.stderr_buffer_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    stdin_fd_ = std::exchange(other.stdin_fd_, -1);
    stdout_fd_ = std::exchange(other.stdout_fd_, -1);
    stderr_fd_ = std::exchange(other.stderr_fd_, -1);
    status_ = std::move(other.status_);
    stdout_buffer_ = std::move(other.stdout_buffer_);
    stderr_buffer_ = std::move(other.stderr_buffer_);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  release();
}

void ChildProcess::release() noexcept {
  // Close our ends first: a child blocked writing to us then gets EPIPE.
  close_fd(stdin_fd_);
  close_fd(stdout_fd_);
  close_fd(stderr_fd_);
  if (pid_ > 0 && !status_) {
    // The group can only be signalled while its leader is unreaped: after
    // that its number may belong to a new process.
    ::kill(-pid_, SIGKILL);
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
  }
  close_fd(pidfd_);
  pid_ = -1;
}

std::expected<void, std::string> ChildProcess::write_stdin(std::string_view bytes) {
  if (stdin_fd_ < 0) return base::fail(os_error_text(EBADF));
  while (!bytes.empty()) {
    const ssize_t n = ::write(stdin_fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::fail(os_error_text(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

void ChildProcess::close_stdin() {
  close_fd(stdin_fd_);
}

std::expected<std::optional<ExitStatus>, std::string> ChildProcess::reap(bool block) {
  if (status_) return status_;
  int raw = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &raw, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return base::fail(os_error_text(errno));
  if (r == 0) return std::optional<ExitStatus>();
  status_ = status_from_wait(raw);
  close_fd(pidfd_);
  return status_;
}

std::expected<std::optional<ExitStatus>, std::string> ChildProcess::try_wait() {
  return reap(false);
}

std::expected<void, std::string> ChildProcess::pump(int timeout_ms, bool watch_exit,
                                                    bool* exit_signalled) {
  std::array<pollfd, 3> fds{};
  std::array<int*, 3> owners{};
  std::array<std::string*, 3> buffers{};
  nfds_t count = 0;
  auto add = [&](int* fd, std::string* buffer) {
    if (*fd < 0) return;
    fds[count] = {*fd, POLLIN, 0};
    owners[count] = fd;
    buffers[count] = buffer;
    ++count;
  };
  add(&stdout_fd_, &stdout_buffer_);
  add(&stderr_fd_, &stderr_buffer_);
  if (watch_exit) add(&pidfd_, nullptr);

  const int ready = ::poll(fds.data(), count, timeout_ms);
  if (ready < 0) {
    if (errno == EINTR) return {};
    return base::fail(os_error_text(errno));
  }
  char chunk[65536];
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    if (buffers[i] == nullptr) {
      if (exit_signalled != nullptr) *exit_signalled = true;
      continue;
    }
    const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
    if (n > 0) {
      buffers[i]->append(chunk, static_cast<size_t>(n));
    } else if (n == 0) {
      close_fd(*owners[i]);
    } else if (errno != EINTR && errno != EAGAIN) {
      const int error = errno;
      close_fd(*owners[i]);
      return base::fail(os_error_text(error));
    }
  }
  return {};
}

std::expected<std::optional<ExitStatus>, std::string> ChildProcess::wait_until(
    std::optional<Deadline> deadline) {
  for (;;) {
    LUMETRA_TRY(std::optional<ExitStatus> status, reap(false));
    if (status) return status;

    int timeout_ms = -1;
    if (deadline) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= *deadline) return std::optional<ExitStatus>();
      const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
      timeout_ms = static_cast<int>(std::min<long long>(remaining, INT_MAX));
    }
    if (pidfd_ < 0) {
      timeout_ms = timeout_ms < 0 ? EXIT_POLL_TICK_MS : std::min(timeout_ms, EXIT_POLL_TICK_MS);
    }
    bool exited = false;
    LUMETRA_TRY_VOID(pump(timeout_ms, true, &exited));
  }
}

std::expected<void, std::string> ChildProcess::drain_output() {
  while (stdout_fd_ >= 0 || stderr_fd_ >= 0) {
    LUMETRA_TRY_VOID(pump(-1, false, nullptr));
  }
  return {};
}

std::expected<ExitStatus, std::string> ChildProcess::kill() {
  if (status_) return *status_;
  if (pid_ <= 0) return base::fail(os_error_text(ESRCH));
  if (::kill(-pid_, SIGKILL) != 0 && errno != ESRCH) return base::fail(os_error_text(errno));
  LUMETRA_TRY(std::optional<ExitStatus> status, reap(true));
  return *status;
}

}  // namespace lumetra::platform
