/*
 * Hands out one process-wide launcher that forwards each start to ChildProcess::spawn, so callers
 * depend on the ProcessLauncher interface alone.
 */
#include "platform/process_launcher.h"

namespace lumetra::platform {
namespace {

class SystemProcessLauncher final : public ProcessLauncher {
 public:
  std::expected<ChildProcess, std::string> launch(const ProcessSpec& spec) override {
    return ChildProcess::spawn(spec);
  }
};

}  // namespace

ProcessLauncher& system_process_launcher() {
  static SystemProcessLauncher launcher;
  return launcher;
}

}  // namespace lumetra::platform
