#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/expected.h"

extern char** environ;

namespace lumetra::platform {
namespace {

std::string os_error_text(int error) {
  return std::system_category().message(error);
}

// A descriptor numbered 0 to 2 (possible when the program was started with a
// standard stream closed) would be overwritten by the child's own redirections.
std::expected<base::UniqueFd, std::string> above_stdio(base::UniqueFd fd) {
  if (fd.get() > STDERR_FILENO) return fd;
  int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return base::fail(os_error_text(errno));
  return base::UniqueFd(moved);
}

struct Pipe {
  base::UniqueFd read_end;
  base::UniqueFd write_end;
};

std::expected<Pipe, std::string> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return base::fail(os_error_text(errno));
  Pipe pipe{base::UniqueFd(fds[0]), base::UniqueFd(fds[1])};
  LUMETRA_TRY(pipe.read_end, above_stdio(std::move(pipe.read_end)));
  LUMETRA_TRY(pipe.write_end, above_stdio(std::move(pipe.write_end)));
  return pipe;
}

// One standard stream of the child: the descriptor it gets, and our end of a pipe.
struct Wired {
  base::UniqueFd child_end;
  base::UniqueFd ours;
};

std::expected<base::UniqueFd, std::string> open_null(int flags) {
  base::UniqueFd fd(::open("/dev/null", flags | O_CLOEXEC));
  if (fd.get() < 0) return base::fail(os_error_text(errno));
  return above_stdio(std::move(fd));
}

std::expected<Wired, std::string> wire_output(const OutputTarget& target) {
  switch (target.kind) {
    case OutputTarget::Kind::null_device: {
      LUMETRA_TRY(base::UniqueFd null_fd, open_null(O_WRONLY));
      return Wired{std::move(null_fd), base::UniqueFd()};
    }
    case OutputTarget::Kind::pipe: {
      LUMETRA_TRY(Pipe pipe, make_pipe());
      return Wired{std::move(pipe.write_end), std::move(pipe.read_end)};
    }
    case OutputTarget::Kind::file: {
      base::UniqueFd file(
          ::open(target.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
      if (file.get() < 0) return base::fail(os_error_text(errno));
      LUMETRA_TRY(file, above_stdio(std::move(file)));
      return Wired{std::move(file), base::UniqueFd()};
    }
  }
  return Wired{};
}

// Everything the child needs, prepared before the fork: after it, in a program
// with other threads, the child may only make plain system calls.
struct ForkPlan {
  const char* program = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  std::array<int, 3> stdio{-1, -1, -1};
  int error_pipe = -1;
  bool keeper = false;
  pid_t parent = -1;
};

void close_all_from(unsigned first, unsigned last) {
  if (first > last) return;
  if (::syscall(SYS_close_range, first, last, 0) == 0) return;
  const long limit = std::min<long>(::sysconf(_SC_OPEN_MAX), 65536);
  for (long fd = first; fd <= static_cast<long>(last) && fd < limit; ++fd)
    ::close(static_cast<int>(fd));
}

[[noreturn]] void report_and_exit(int error_pipe, int error) {
  ssize_t ignored = ::write(error_pipe, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

[[noreturn]] void exec_program(const ForkPlan& plan) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(plan.program, plan.argv, plan.envp);
  report_and_exit(plan.error_pipe, errno);
}

// A child that is to be terminated, not killed, when the program dies sits
// under a keeper: a single-threaded copy of us that starts it and passes on
// its exit status. The kernel sends the death signal each time a parent
// thread ends, and a dying program's threads end one by one, so the program
// itself could send a recorder SIGTERM more than once, and FFmpeg abandons
// its file on the second. The keeper dies once, so its child gets one signal.
[[noreturn]] void keep_child(const ForkPlan& plan) {
  const pid_t keeper = ::getpid();
  // The plain system call: no fork handlers run in this copy of a threaded program.
  const long child = ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != keeper) ::_exit(127);
    exec_program(plan);
  }
  if (child < 0) report_and_exit(plan.error_pipe, errno);
  ::close(plan.error_pipe);
  for (int fd = 0; fd < 3; ++fd) ::close(fd);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int raw = 0;
  while (::waitpid(static_cast<pid_t>(child), &raw, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(raw)) ::kill(keeper, WTERMSIG(raw));  // the same end, by the same signal
  ::_exit(WIFEXITED(raw) ? WEXITSTATUS(raw) : 127);
}

[[noreturn]] void exec_child(const ForkPlan& plan) {
  // Default handling of every signal, since ignored ones (our SIGPIPE) would
  // be inherited through exec.
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &default_action, nullptr);
  }
  // Its own process group, so a kill reaches whatever it starts.
  ::setpgid(0, 0);
  // Killed when the thread that forked ends; that thread lives as
  // long as the program. A program that died before this line is caught by
  // the parent check.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != plan.parent) ::_exit(127);
  for (int target = 0; target < 3; ++target) {
    if (::dup2(plan.stdio[target], target) < 0) report_and_exit(plan.error_pipe, errno);
  }
  const auto keep = static_cast<unsigned>(plan.error_pipe);
  close_all_from(3, keep - 1);
  close_all_from(keep + 1, ~0U);
  if (plan.keeper) keep_child(plan);
  exec_program(plan);
}

// The one thread from which every child is forked (pid, or minus errno). It is never joined and
// ends only with the program, which is what makes the death signal fire when
// the program dies and never while it runs (a worker thread that ends would
// take its children with it).
class SpawnThread {
 public:
  static SpawnThread& instance() {
    static SpawnThread* thread = new SpawnThread();  // never destroyed
    return *thread;
  }

  pid_t fork_child(const ForkPlan& plan) {
    std::packaged_task<pid_t()> job([&plan] {
      const pid_t pid = ::fork();
      if (pid == 0) exec_child(plan);
      return pid < 0 ? -errno : pid;
    });
    std::future<pid_t> forked = job.get_future();
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return forked.get();
  }

 private:
  SpawnThread() {
    std::thread([this] { run(); }).detach();
  }

  [[noreturn]] void run() {
    for (;;) {
      std::packaged_task<pid_t()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<pid_t()>> jobs_;
};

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
  Wired stdin_wired;
  if (spec.stdin_mode == StdinMode::pipe) {
    LUMETRA_TRY(Pipe pipe, make_pipe());
    stdin_wired = Wired{std::move(pipe.read_end), std::move(pipe.write_end)};
  } else {
    LUMETRA_TRY(stdin_wired.child_end, open_null(O_RDONLY));
  }
  LUMETRA_TRY(Wired stdout_wired, wire_output(spec.stdout_target));
  LUMETRA_TRY(Wired stderr_wired, wire_output(spec.stderr_target));
  // Tells us why exec failed; closed by a successful exec.
  LUMETRA_TRY(Pipe exec_error, make_pipe());

  std::vector<std::string> argv_text;
  argv_text.reserve(spec.arguments.size() + 1);
  argv_text.push_back(spec.program.string());
  argv_text.insert(argv_text.end(), spec.arguments.begin(), spec.arguments.end());
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  ForkPlan plan;
  plan.program = spec.program.c_str();
  plan.argv = argv.data();
  plan.envp = environ;
  plan.stdio = {stdin_wired.child_end.get(), stdout_wired.child_end.get(),
                stderr_wired.child_end.get()};
  plan.error_pipe = exec_error.write_end.get();
  plan.keeper = spec.on_program_death == OnProgramDeath::terminate;
  plan.parent = ::getpid();

  const pid_t pid = SpawnThread::instance().fork_child(plan);
  if (pid < 0) return base::fail(os_error_text(-pid));
  // Our copies of the child's ends go now, so a pipe sees its end when the child's does.
  stdin_wired.child_end.reset();
  stdout_wired.child_end.reset();
  stderr_wired.child_end.reset();
  exec_error.write_end.reset();

  ChildProcess child;
  child.pid_ = pid;
  int exec_errno = 0;
  ssize_t got;
  do {
    got = ::read(exec_error.read_end.get(), &exec_errno, sizeof exec_errno);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof exec_errno)) {
    (void)child.reap(true);  // the child has already ended with 127
    child.pid_ = -1;
    return base::fail(os_error_text(exec_errno));
  }
  child.pidfd_.reset(open_pidfd(pid));
  child.stdin_fd_ = std::move(stdin_wired.ours);
  child.stdout_fd_ = std::move(stdout_wired.ours);
  child.stderr_fd_ = std::move(stderr_wired.ours);
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      stdin_fd_(std::move(other.stdin_fd_)),
      stdout_fd_(std::move(other.stdout_fd_)),
      stderr_fd_(std::move(other.stderr_fd_)),
      status_(std::move(other.status_)),
      stdout_buffer_(std::move(other.stdout_buffer_)),
      stderr_buffer_(std::move(other.stderr_buffer_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
    stdin_fd_ = std::move(other.stdin_fd_);
    stdout_fd_ = std::move(other.stdout_fd_);
    stderr_fd_ = std::move(other.stderr_fd_);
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
  stdin_fd_.reset();
  stdout_fd_.reset();
  stderr_fd_.reset();
  if (pid_ > 0 && !status_) {
    // The group can only be signalled while its leader is unreaped: after
    // that its number may belong to a new process.
    ::kill(-pid_, SIGKILL);
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
  }
  pidfd_.reset();
  pid_ = -1;
}

std::expected<void, std::string> ChildProcess::write_stdin(std::string_view bytes) {
  if (!stdin_fd_.valid()) return base::fail(os_error_text(EBADF));
  while (!bytes.empty()) {
    const ssize_t n = ::write(stdin_fd_.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::fail(os_error_text(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

void ChildProcess::close_stdin() {
  stdin_fd_.reset();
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
  pidfd_.reset();
  return status_;
}

std::expected<std::optional<ExitStatus>, std::string> ChildProcess::try_wait() {
  return reap(false);
}

std::expected<void, std::string> ChildProcess::pump(int timeout_ms, bool watch_exit,
                                                    bool* exit_signalled) {
  std::array<pollfd, 3> fds{};
  std::array<base::UniqueFd*, 3> owners{};
  std::array<std::string*, 3> buffers{};
  nfds_t count = 0;
  auto add = [&](base::UniqueFd* fd, std::string* buffer) {
    if (!fd->valid()) return;
    fds[count] = {fd->get(), POLLIN, 0};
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
      owners[i]->reset();
    } else if (errno != EINTR && errno != EAGAIN) {
      const int error = errno;
      owners[i]->reset();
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
    if (!pidfd_.valid()) {
      timeout_ms = timeout_ms < 0 ? EXIT_POLL_TICK_MS : std::min(timeout_ms, EXIT_POLL_TICK_MS);
    }
    bool exited = false;
    LUMETRA_TRY_VOID(pump(timeout_ms, true, &exited));
  }
}

std::expected<void, std::string> ChildProcess::drain_output() {
  while (stdout_fd_.valid() || stderr_fd_.valid()) {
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
