#pragma once
// What the merge tests share: two short 720p camera clips made once with
// FFmpeg's testsrc2, a started application whose processing service runs the
// real ffmpeg and ffprobe, and sessions in Processing with a pending merge job
// whose camera files lie in their session folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "application/merge/worker.h"
#include "support/state_fixture.h"

namespace lumetra::testing {

inline const std::filesystem::path FFMPEG = "/usr/bin/ffmpeg";
inline const std::filesystem::path FFPROBE = "/usr/bin/ffprobe";

// Runs a shell command line; fails the test unless it exits 0.
void run_shell(const std::string& command);

// Two camera clips (cam1: testsrc2, cam2: a different pattern) of `seconds`
// at 1280x720, in Matroska like the recorders write them.
struct CameraClips {
  std::filesystem::path cam1;
  std::filesystem::path cam2;
};
CameraClips make_camera_clips(const std::filesystem::path& folder, int seconds, int rate = 10);

struct VideoFacts {
  int width = 0;
  int height = 0;
  double duration_s = 0;
  std::string codec;
  std::string format;
};
// ffprobe of the first video stream; nothing when ffprobe refuses the file.
std::optional<VideoFacts> probe_video(const std::filesystem::path& file);

class MergeTest : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  MergeTest();

  // A Processing session `id` with a PENDING job "job-<id>"; its camera files
  // are copies of the suite's clips (camera 2 only when asked for).
  void seed_session(const std::string& id, bool two_cameras = true,
                    const std::string& job_created_at = "1700000000");
  std::filesystem::path session_folder(const std::string& id) const;
  std::filesystem::path final_path(const std::string& id) const;
  std::string session_status(const std::string& id);
  std::string job_status(const std::string& id);
  std::int64_t job_attempts(const std::string& id);
  std::optional<std::string> session_error(const std::string& id);
  std::optional<std::string> job_error(const std::string& id);

  std::expected<std::size_t, application::MergeRunError> run(
      std::span<const std::filesystem::path> fonts = platform::overlay_font_candidates()) {
    return application::run_merge_jobs(processing, fonts);
  }

  const db::Pool& pool() { return app_.state().pool; }

  static inline TempDir* clips_dir_ = nullptr;
  static inline CameraClips clips_;

  StartedApp app_;
  state::ProcessingService processing;
};

}  // namespace lumetra::testing
