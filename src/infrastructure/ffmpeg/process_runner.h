#pragma once
// Runs one short FFmpeg or ffprobe child to its end under a time limit and
// hands back what it wrote to standard output. Standard error goes to the
// null device, standard input comes from it.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process_launcher.h"

namespace lumetra::ffmpeg {

struct ProcessInvocation {
  std::chrono::nanoseconds timeout{};  // limit for the child's exit
  std::filesystem::path program;
  std::vector<std::string> arguments;  // each exactly one argument of the child
};

// The error texts of one kind of captured run.
struct CapturedRunTexts {
  const char* failed;     // the child ended other than with exit code 0
  const char* timed_out;  // the limit passed; the child was killed
};

inline constexpr CapturedRunTexts PROCESS_RUN_TEXTS{"process failed", "process timed out"};

// The child's standard output, or an error text: the system's text when it
// cannot be started, "process failed" for any other exit than code 0,
// "process timed out" once the limit passed and the child was killed.
std::expected<std::string, std::string> run_captured_process(
    const ProcessInvocation& invocation,
    platform::ProcessLauncher& launcher = platform::system_process_launcher());

// The same run with its own error texts (the media probers use their own).
std::expected<std::string, std::string> run_captured_process_with(
    const ProcessInvocation& invocation, const CapturedRunTexts& texts,
    platform::ProcessLauncher& launcher);

}  // namespace lumetra::ffmpeg
