#pragma once
// The seam through which every child process is started, so a test can see
// what would run, or make a start fail, without changing the code under test.

#include <expected>
#include <string>

#include "platform/process.h"

namespace lumetra::platform {

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  virtual std::expected<ChildProcess, std::string> launch(const ProcessSpec& spec) = 0;
};

// Starts real processes with ChildProcess::spawn; shared, stateless.
ProcessLauncher& system_process_launcher();

}  // namespace lumetra::platform
