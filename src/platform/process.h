#pragma once
// Child processes started directly (no shell), each in its own process group,
// with every standard stream either the null device, a pipe to us, or a file,
// and no other descriptor of ours. A ChildProcess owns its child: releasing the
// handle while the child still runs kills the whole group and reaps it, so no
// child outlives its handle and none is left as a zombie. No child outlives
// the program either: each gets a signal from the kernel when the program
// dies, however it dies.

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"

namespace lumetra::platform {

using Deadline = std::chrono::steady_clock::time_point;

// The instant `limit` from now, or nothing when it cannot be represented (no limit).
std::optional<Deadline> deadline_after(std::chrono::nanoseconds limit);

// Writing to a pipe whose reader has gone must fail with EPIPE rather than
// kill the program. Start-up calls this once, before any child is started.
void ignore_sigpipe();

struct ExitStatus {
  enum class Kind { exited, signaled };
  Kind kind = Kind::exited;
  int value = 0;  // the exit code, or the number of the signal that ended the child

  static ExitStatus exited_with(int code) { return {Kind::exited, code}; }
  static ExitStatus killed_by(int signal) { return {Kind::signaled, signal}; }
  bool success() const { return kind == Kind::exited && value == 0; }
  // "exit code 3" or "killed by signal 9".
  std::string describe() const;
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

enum class StdinMode { null_device, pipe };

struct OutputTarget {
  enum class Kind { null_device, pipe, file };
  Kind kind = Kind::null_device;
  std::filesystem::path file{};  // for Kind::file: created, or emptied, at the start

  static OutputTarget null_device() { return {}; }
  static OutputTarget pipe() { return {Kind::pipe, {}}; }
  static OutputTarget file_at(std::filesystem::path path) { return {Kind::file, std::move(path)}; }
};

// What the kernel sends a child when the program dies (crash, kill -9). A
// recorder is asked to finish its file; every other run is killed outright,
// so that a half-done merge never looks like a finished one.
enum class OnProgramDeath { kill, terminate };

struct ProcessSpec {
  std::filesystem::path program{};
  std::vector<std::string> arguments{};  // each one argument of the child, without the program
  StdinMode stdin_mode = StdinMode::null_device;
  OutputTarget stdout_target{};
  OutputTarget stderr_target{};
  OnProgramDeath on_program_death = OnProgramDeath::kill;
};

class ChildProcess {
 public:
  // Starts the program. Fails with the operating system's error text when the
  // output file cannot be created or the program cannot be started.
  static std::expected<ChildProcess, std::string> spawn(const ProcessSpec& spec);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }

  bool has_stdin() const { return stdin_fd_.valid(); }
  // Writes all bytes to the child's standard input. Fails with the system's
  // text (for example a broken pipe once the child has gone).
  std::expected<void, std::string> write_stdin(std::string_view bytes);
  void close_stdin();

  // Looks once, without blocking, whether the child has ended.
  std::expected<std::optional<ExitStatus>, std::string> try_wait();

  // Waits until the child ends or the deadline passes (nothing: no limit),
  // reading the piped outputs meanwhile so a child with much to say never
  // blocks on a full pipe. Returns nothing when the deadline came first.
  std::expected<std::optional<ExitStatus>, std::string> wait_until(
      std::optional<Deadline> deadline);

  // Reads the piped outputs to their end, without a limit.
  std::expected<void, std::string> drain_output();

  // What the child wrote to its piped outputs so far.
  const std::string& stdout_bytes() const { return stdout_buffer_; }
  const std::string& stderr_bytes() const { return stderr_buffer_; }
  std::string take_stdout() { return std::move(stdout_buffer_); }

  // Kills the child's process group and reaps the child.
  std::expected<ExitStatus, std::string> kill();

 private:
  ChildProcess() = default;
  void release() noexcept;
  // Reads once from every readable pipe; closes a pipe at its end.
  std::expected<void, std::string> pump(int timeout_ms, bool watch_exit, bool* exit_signalled);
  std::expected<std::optional<ExitStatus>, std::string> reap(bool block);

  pid_t pid_ = -1;
  base::UniqueFd pidfd_;
  base::UniqueFd stdin_fd_;
  base::UniqueFd stdout_fd_;
  base::UniqueFd stderr_fd_;
  std::optional<ExitStatus> status_;
  std::string stdout_buffer_;
  std::string stderr_buffer_;
};

}  // namespace lumetra::platform
