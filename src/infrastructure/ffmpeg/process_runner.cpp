#include "infrastructure/ffmpeg/process_runner.h"

#include "base/expected.h"

namespace lumetra::ffmpeg {

std::expected<std::string, std::string> run_captured_process(const ProcessInvocation& invocation,
                                                             platform::ProcessLauncher& launcher) {
  return run_captured_process_with(invocation, PROCESS_RUN_TEXTS, launcher);
}

std::expected<std::string, std::string> run_captured_process_with(
    const ProcessInvocation& invocation, const CapturedRunTexts& texts,
    platform::ProcessLauncher& launcher) {
  platform::ProcessSpec spec;
  spec.program = invocation.program;
  spec.arguments = invocation.arguments;
  spec.stdin_mode = platform::StdinMode::null_device;
  spec.stdout_target = platform::OutputTarget::pipe();
  spec.stderr_target = platform::OutputTarget::null_device();

  // The handle kills and reaps the child on every early return.
  LUMETRA_TRY(platform::ChildProcess child, launcher.launch(spec));
  const auto deadline = platform::deadline_after(invocation.timeout);

  LUMETRA_TRY(std::optional<platform::ExitStatus> status, child.wait_until(deadline));
  if (!status) {
    LUMETRA_TRY_VOID(child.kill());
    return base::fail(std::string(texts.timed_out));
  }
  if (!status->success()) return base::fail(std::string(texts.failed));
  // The limit covers the exit only; what is still in the pipe is read to its end.
  LUMETRA_TRY_VOID(child.drain_output());
  return child.take_stdout();
}

}  // namespace lumetra::ffmpeg
