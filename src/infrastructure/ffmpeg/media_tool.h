#pragma once
// FFmpeg and ffprobe as services: the recording side only asks whether a
// camera file is usable, the processing side runs the merge and reads the
// duration and size of the merged video. All three are interfaces so the flows
// above them can be tested alone.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "infrastructure/ffmpeg/ffprobe_format.h"
#include "platform/process_launcher.h"

namespace lumetra::ffmpeg {

inline constexpr std::chrono::seconds PROBE_TIMEOUT{10};
inline constexpr std::chrono::seconds MERGE_TIMEOUT{3600};

class MediaProber {
 public:
  virtual ~MediaProber() = default;
  virtual std::expected<MediaInfo, std::string> probe_media(
      const std::filesystem::path& path) const = 0;
};

class SourceProber {
 public:
  virtual ~SourceProber() = default;
  virtual std::expected<void, std::string> probe_source_file(
      const std::filesystem::path& path) const = 0;
};

std::vector<std::string> build_probe_media_args(const std::filesystem::path& path);
std::vector<std::string> build_probe_source_args(const std::filesystem::path& path);

class VideoMerger {
 public:
  virtual ~VideoMerger() = default;
  // Runs FFmpeg with `arguments` as they are; they already end with the output
  // path, which is passed for the caller's benefit only.
  virtual std::expected<void, std::string> merge(const std::vector<std::string>& arguments,
                                                 const std::filesystem::path& output) const = 0;
};

// One external tool with its time limit. Holds nothing mutable, so calls may
// run side by side.
class MediaTool : public MediaProber, public SourceProber, public VideoMerger {
 public:
  MediaTool(std::filesystem::path program, std::chrono::nanoseconds timeout,
            platform::ProcessLauncher& launcher = platform::system_process_launcher())
      : program_(std::move(program)), timeout_(timeout), launcher_(&launcher) {}

  const std::filesystem::path& program() const { return program_; }
  std::chrono::nanoseconds timeout() const { return timeout_; }

  // Errors: the system's text when ffprobe cannot start, "ffprobe failed",
  // "ffprobe timed out", or the report's reading error.
  std::expected<MediaInfo, std::string> probe_media(
      const std::filesystem::path& path) const override;
  std::expected<void, std::string> probe_source_file(
      const std::filesystem::path& path) const override;

  // The merge run: every standard stream on the null device. Errors: the
  // system's text when FFmpeg cannot start, "ffmpeg merge failed" for any
  // other exit than code 0, "ffmpeg merge timed out" once the limit passed and
  // FFmpeg was killed.
  std::expected<void, std::string> merge(const std::vector<std::string>& arguments,
                                         const std::filesystem::path& output) const override;

 private:
  std::expected<std::string, std::string> run_ffprobe(std::vector<std::string> arguments) const;

  std::filesystem::path program_;
  std::chrono::nanoseconds timeout_;
  platform::ProcessLauncher* launcher_;
};

}  // namespace lumetra::ffmpeg
