/*
 * Supplies the merge tests with camera recordings, seeded sessions and ways to read the outcome.
 * The two clips are made once for the suite and kept in static members; seed_session copies them
 * into a session folder, so a test may spoil its copies without harming the others, and adds the
 * session and job rows that go with them. After a run, a test compares the status and error
 * columns and probes the file at final_path. The suite setup must come before the first seeding.
 */
#include "merge_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "infrastructure/ffmpeg/media_tool.h"

namespace lumetra::testing {

namespace fs = std::filesystem;

// ASSERT_EQ leaves just this function, so the caller goes on after a failed command; the failure
// is recorded with the command line.
void run_shell(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

CameraClips make_camera_clips(const fs::path& folder, int seconds, int rate) {
  CameraClips clips{folder / "cam1.mkv", folder / "cam2.mkv"};
  const std::string common = " -t " + std::to_string(seconds) +
                             " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -f matroska -y ";
  run_shell("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=1280x720:rate=" +
            std::to_string(rate) + common + "'" + clips.cam1.string() + "'");
  run_shell("ffmpeg -nostdin -v error -f lavfi -i smptebars=size=1280x720:rate=" +
            std::to_string(rate) + common + "'" + clips.cam2.string() + "'");
  return clips;
}

std::optional<VideoFacts> probe_video(const fs::path& file) {
  const std::string command =
      "ffprobe -v error -select_streams v:0 -show_entries "
      "stream=width,height,codec_name:format=duration,format_name -of json '" +
      file.string() + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // The pipe has been read to its end by now, so ffprobe is not blocked on its output, and its
  // exit code tells whether it accepted the file.
  if (::pclose(pipe) != 0) return std::nullopt;
  // With exceptions turned off, unreadable JSON comes back as a discarded value. A file without a
  // video stream gives an empty list and ends the same way.
  const auto report = nlohmann::json::parse(out, nullptr, false);
  if (report.is_discarded() || !report.contains("streams") || report["streams"].empty()) {
    return std::nullopt;
  }
  const auto& stream = report["streams"][0];
  VideoFacts facts;
  facts.width = stream.value("width", 0);
  facts.height = stream.value("height", 0);
  facts.codec = stream.value("codec_name", "");
  facts.format = report["format"].value("format_name", "");
  // ffprobe writes the duration as a JSON string, such as "2.000000", unlike width and height, so
  // it is converted here.
  facts.duration_s = std::stod(report["format"].value("duration", "0"));
  return facts;
}

void MergeTest::SetUpTestSuite() {
  clips_dir_ = new TempDir();
  clips_ = make_camera_clips(clips_dir_->path(), 2);
}

void MergeTest::TearDownTestSuite() {
  delete clips_dir_;
  clips_dir_ = nullptr;
}

// app_ is declared before processing, so it is already built when its pool and settings are handed
// on; swapping the two members would break this.
MergeTest::MergeTest()
    : app_(FFPROBE, FFMPEG),
      processing(app_.state().pool, app_.state().settings,
                 std::make_shared<ffmpeg::MediaTool>(FFMPEG, ffmpeg::MERGE_TIMEOUT),
                 std::make_shared<ffmpeg::MediaTool>(FFPROBE, ffmpeg::PROBE_TIMEOUT)) {
  // Fast enough for many short merges; the result's form does not depend on it.
  processing.settings.processing.preset = "ultrafast";
}

fs::path MergeTest::session_folder(const std::string& id) const {
  return processing.settings.storage.temp_root / id;
}

// Sessions of the fixture start at 1734567890 = 2024-12-19 00:24:50 UTC at BAN01.
fs::path MergeTest::final_path(const std::string& id) const {
  // The id closes the file name, so sessions with the same start and workstation still get
  // separate files.
  return processing.settings.storage.video_root / "2024" / "12" / "19" / "BAN01" /
         ("SPX123_NV01_20241219_002450_" + id + ".mp4");
}

void MergeTest::seed_session(const std::string& id, bool two_cameras,
                             const std::string& job_created_at) {
  fs::create_directories(session_folder(id));
  fs::copy_file(clips_.cam1, session_folder(id) / "cam1.mkv");
  std::optional<std::string> cam2;
  if (two_cameras) {
    fs::copy_file(clips_.cam2, session_folder(id) / "cam2.mkv");
    cam2 = (session_folder(id) / "cam2.mkv").string();
  }
  insert_session(pool(), {.id = id,
                          .status = "Processing",
                          .camera1_source_path = (session_folder(id) / "cam1.mkv").string(),
                          .camera2_source_path = cam2});
  insert_job(pool(), {.id = "job-" + id, .session_id = id});
  // The creation time sets the order in which one run takes the jobs, so a test that depends on
  // that order must pass distinct values.
  auto dated = pool().execute("UPDATE processing_jobs SET created_at = ? WHERE id = ?",
                              {job_created_at, "job-" + id});
  ASSERT_TRUE(dated.has_value()) << dated.error().message;
}

std::string MergeTest::session_status(const std::string& id) {
  return text_column(pool(), "SELECT status FROM packing_sessions WHERE id = ?", id);
}
std::string MergeTest::job_status(const std::string& id) {
  return text_column(pool(), "SELECT status FROM processing_jobs WHERE session_id = ?", id);
}
std::int64_t MergeTest::job_attempts(const std::string& id) {
  auto attempts =
      pool().query_int64("SELECT attempts FROM processing_jobs WHERE session_id = ?", {id});
  EXPECT_TRUE(attempts.has_value());
  // -1 cannot be a real count, so a failed query does not pass for a job without attempts.
  return attempts.value_or(-1);
}
std::optional<std::string> MergeTest::session_error(const std::string& id) {
  return optional_text_column(pool(), "SELECT error_code FROM packing_sessions WHERE id = ?", id);
}
std::optional<std::string> MergeTest::job_error(const std::string& id) {
  return optional_text_column(pool(), "SELECT error_code FROM processing_jobs WHERE session_id = ?",
                              id);
}

}  // namespace lumetra::testing
