// Recovery against a real database, real files and the real ffprobe.

#include "application/recovery/recovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <set>

#include "base/core_utils.h"
#include "support/state_fixture.h"

namespace lumetra::application {
namespace {

namespace fs = std::filesystem;
using testing::count_rows;
using testing::insert_job;
using testing::insert_session;
using testing::JobRow;
using testing::optional_text_column;
using testing::SessionRow;
using testing::StartedApp;
using testing::text_column;

// Handed to the app below, so recovery probes merge outputs with the real tool.
const fs::path FFPROBE = "/usr/bin/ffprobe";

std::string session_status(const db::Pool& pool, const std::string& id) {
  return text_column(pool, "SELECT status FROM packing_sessions WHERE id = ?", id);
}
std::string job_status(const db::Pool& pool, const std::string& id) {
  return text_column(pool, "SELECT status FROM processing_jobs WHERE id = ?", id);
}

// Gives each test its own app with a database and folders, while one encoded clip is shared by the
// whole suite. The path helpers predict where recovery looks for files, so a test can place them
// there beforehand.
class Recovery : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A one-second clip that ffprobe reads as duration 1.000000.
    sample_ = new testing::TempDir();
    std::string command =
        "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=64x48:rate=10 -t 1 "
        "-c:v mpeg4 -y " +
        (sample_->path() / "sample.mp4").string();
    // The ffmpeg command has to be on the search path; the tests that copy the clip cannot work
    // without it.
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  static void TearDownTestSuite() {
    delete sample_;
    sample_ = nullptr;
  }
  static fs::path sample() { return sample_->path() / "sample.mp4"; }

  // Where the merge of a session of the fixture's defaults lands (started at
  // 1734567890 = 2024-12-19 00:24:50 UTC, workstation BAN01).
  fs::path final_path(const std::string& session_id) const {
    // The day folders and the time in the name come from the session's start, and the id comes
    // last: s1 ends in 2024/12/19/BAN01/SPX123_NV01_20241219_002450_s1.mp4. A session inserted
    // with another workstation does not match this path.
    return app_.video_root() / "2024" / "12" / "19" / "BAN01" /
           ("SPX123_NV01_20241219_002450_" + session_id + ".mp4");
  }
  fs::path merge_output(const std::string& session_id) const {
    // The suffix follows the full name, so the unfinished output x.mp4.processing lies in the same
    // folder as x.mp4.
    return final_path(session_id).string() + ".processing";
  }
  fs::path camera_file(const std::string& session_id, const std::string& name = "cam1.mkv") {
    fs::path path = app_.temp_root() / session_id / name;
    // The content is no video. That is enough here, because requeueing asks whether the source
    // file is there and not whether it plays.
    testing::write_file(path, "recorded");
    return path;
  }

  // Takes no live sessions: when the program starts, no recording can belong to it yet.
  RecoveryResult startup() {
    return recover_at_startup(pool(), app_.state().processing, app_.state().settings);
  }
  // With the default null no session is exempt, so all active ones are interrupted.
  RecoveryResult on_demand(const state::LiveSessions* live = nullptr) {
    return recover_sessions(pool(), app_.state().processing, app_.state().settings, live);
  }
  const db::Pool& pool() { return app_.state().pool; }

  StartedApp app_{FFPROBE};
  static inline testing::TempDir* sample_ = nullptr;
};

TEST_F(Recovery, EmptyDatabaseReportsNothing) {
  auto report = startup();
  ASSERT_TRUE(report.has_value()) << report.error().message;
  EXPECT_EQ(report->interrupted_sessions, 0u);
  EXPECT_EQ(report->requeued_jobs, 0u);
  EXPECT_EQ(report->recovered_files, 0u);
}

TEST_F(Recovery, StartupInterruptsActiveSessionsAndRequeuesRunningJobs) {
  // The three active sessions stand at different workstations, since one workstation holds a
  // single active session. The others are in statuses that recovery must leave alone, so they may
  // share.
  const struct {
    const char* id;
    const char* status;
    const char* workstation;
    const char* expected;
  } sessions[] = {
      {"s-starting", "Starting", "BAN01", "Interrupted"},
      {"s-recording", "Recording", "BAN02", "Interrupted"},
      {"s-stopping", "Stopping", "BAN03", "Interrupted"},
      {"s-completed", "Completed", "BAN01", "Completed"},
      {"s-processing", "Processing", "BAN02", "Processing"},
      {"s-failed", "StartFailed", "BAN03", "StartFailed"},
  };
  for (const auto& s : sessions) {
    insert_session(pool(), {.id = s.id, .status = s.status, .workstation_code = s.workstation});
  }
  // Tied to a Completed session on purpose, to show that the reset of RUNNING jobs does not look
  // at the session.
  insert_job(pool(), {.id = "j-running",
                      .session_id = "s-completed",
                      .status = "RUNNING",
                      .attempts = 1,
                      .started_at = "1700000100"});
  insert_job(pool(), {.id = "j-failed", .session_id = "s-processing", .status = "FAILED"});

  // Recovery stamps with the real clock here, so the exact time is unknown; reading the clock on
  // both sides gives the range ended_at must fall in.
  std::int64_t before = std::stoll(base::current_timestamp());
  auto report = startup();
  std::int64_t after = std::stoll(base::current_timestamp());
  ASSERT_TRUE(report.has_value()) << report.error().message;
  EXPECT_EQ(report->interrupted_sessions, 3u);
  // The startup reset of RUNNING jobs is not part of this count: j-running goes back to PENDING,
  // as checked below, and the number is still 0.
  EXPECT_EQ(report->requeued_jobs, 0u);

  for (const auto& s : sessions) {
    SCOPED_TRACE(s.id);
    EXPECT_EQ(session_status(pool(), s.id), s.expected);
    auto ended =
        optional_text_column(pool(), "SELECT ended_at FROM packing_sessions WHERE id = ?", s.id);
    if (std::string(s.expected) == "Interrupted") {
      ASSERT_TRUE(ended.has_value());
      EXPECT_GE(std::stoll(*ended), before);
      EXPECT_LE(std::stoll(*ended), after);
      EXPECT_EQ(text_column(pool(), "SELECT error_code FROM packing_sessions WHERE id = ?", s.id),
                "FFMPEG_STOP_TIMEOUT");
      EXPECT_EQ(
          text_column(pool(), "SELECT error_message FROM packing_sessions WHERE id = ?", s.id),
          "recording was interrupted before application restart");
      EXPECT_NE(text_column(pool(), "SELECT updated_at FROM packing_sessions WHERE id = ?", s.id),
                "1700000000");
    } else {
      // A session that was not interrupted gets no end time.
      EXPECT_EQ(ended, std::nullopt);
    }
  }
  // A RUNNING job goes back whatever its session's status; attempts stay.
  EXPECT_EQ(job_status(pool(), "j-running"), "PENDING");
  EXPECT_EQ(optional_text_column(pool(), "SELECT started_at FROM processing_jobs WHERE id = ?",
                                 "j-running"),
            std::nullopt);
  EXPECT_EQ(text_column(pool(), "SELECT CAST(attempts AS TEXT) FROM processing_jobs WHERE id = ?",
                        "j-running"),
            "1");
  // No camera file is left for the Processing session: its FAILED job stays.
  EXPECT_EQ(job_status(pool(), "j-failed"), "FAILED");

  // The workstations are free again: a new session may record at BAN02.
  insert_session(pool(), {.id = "s-new", .status = "Recording", .workstation_code = "BAN02"});
}

TEST_F(Recovery, CompletesAWrittenMergeWithItsProbedDurationAndSize) {
  insert_session(pool(), {.id = "s1", .status = "Processing"});
  // An error from an earlier attempt, which a recovered merge has to clear.
  ASSERT_TRUE(
      pool().execute("UPDATE packing_sessions SET error_code = 'MERGE_FAILED', "
                     "error_message = 'earlier attempt' WHERE id = 's1'"));
  insert_job(pool(), {.id = "j1",
                      .session_id = "s1",
                      .status = "RUNNING",
                      .attempts = 1,
                      .started_at = "1700000100"});
  fs::create_directories(final_path("s1").parent_path());
  // The state after a merge wrote its output but did not get to store it: the file is whole, still
  // under its .processing name, and the job is RUNNING.
  fs::copy_file(sample(), merge_output("s1"));
  auto size = static_cast<std::int64_t>(fs::file_size(sample()));

  auto report = startup();
  ASSERT_TRUE(report.has_value()) << report.error().message;
  EXPECT_EQ(report->recovered_files, 1u);
  // The video is already there, so the job is completed and not queued for another merge.
  EXPECT_EQ(report->requeued_jobs, 0u);

  EXPECT_TRUE(fs::is_regular_file(final_path("s1")));
  // The output was moved to the final name, not copied.
  EXPECT_FALSE(fs::exists(merge_output("s1")));
  EXPECT_EQ(session_status(pool(), "s1"), "Completed");
  EXPECT_EQ(text_column(pool(), "SELECT final_video_path FROM packing_sessions WHERE id = ?", "s1"),
            final_path("s1").string());
  // ffprobe reports 1.000000 seconds, stored as 1000 milliseconds.
  EXPECT_EQ(
      text_column(pool(), "SELECT CAST(duration_ms AS TEXT) FROM packing_sessions WHERE id = ?",
                  "s1"),
      "1000");
  // Moving the file does not change its bytes, so the size equals that of the sample.
  EXPECT_EQ(
      text_column(pool(), "SELECT CAST(file_size_bytes AS TEXT) FROM packing_sessions WHERE id = ?",
                  "s1"),
      std::to_string(size));
  EXPECT_EQ(
      optional_text_column(pool(), "SELECT error_code FROM packing_sessions WHERE id = ?", "s1"),
      std::nullopt);
  EXPECT_EQ(job_status(pool(), "j1"), "SUCCEEDED");
  EXPECT_NE(
      optional_text_column(pool(), "SELECT finished_at FROM processing_jobs WHERE id = ?", "j1"),
      std::nullopt);
}

TEST_F(Recovery, LeavesAMergeOutputAloneWhenTheFinalVideoExistsOrItDoesNotProbe) {
  // Two reasons to keep away from an output: a final video already stands at its target and would
  // be overwritten, or the output cannot be probed and may be half written. Either one is enough,
  // so the first case has a good output.
  const struct {
    const char* id;
    bool final_exists;
    bool output_probes;
  } cases[] = {{"s-final-exists", true, true}, {"s-unreadable", false, false}};
  for (const auto& c : cases) {
    // Both sessions have a camera file and a FAILED job, so the merge can be done again from the
    // source.
    insert_session(
        pool(),
        {.id = c.id, .status = "Processing", .camera1_source_path = camera_file(c.id).string()});
    insert_job(pool(), {.id = std::string("j-") + c.id, .session_id = c.id, .status = "FAILED"});
    fs::create_directories(final_path(c.id).parent_path());
    if (c.output_probes) {
      fs::copy_file(sample(), merge_output(c.id));
    } else {
      testing::write_file(merge_output(c.id), "half a merge");
    }
    if (c.final_exists) testing::write_file(final_path(c.id), "the earlier final video");
  }

  auto report = startup();
  ASSERT_TRUE(report.has_value()) << report.error().message;
  EXPECT_EQ(report->recovered_files, 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_TRUE(fs::exists(merge_output(c.id)));
    EXPECT_EQ(fs::exists(final_path(c.id)), c.final_exists);
    if (c.final_exists) {
      // The content is compared too, since the path would also exist after an overwrite.
      EXPECT_EQ(testing::read_file(final_path(c.id)), "the earlier final video");
    }
    EXPECT_EQ(session_status(pool(), c.id), "Processing");
    // Its camera file remains and no final video is stored: the job may run again.
    EXPECT_EQ(job_status(pool(), std::string("j-") + c.id), "PENDING");
  }
  // One for each case: an output left alone does not stop its job from being requeued.
  EXPECT_EQ(report->requeued_jobs, 2u);
}

TEST_F(Recovery, AFailedCompletionPutsTheOutputBackAndEndsRecovery) {
  insert_session(pool(), {.id = "s1", .status = "Processing"});
  insert_job(pool(), {.id = "j1", .session_id = "s1", .status = "RUNNING"});
  fs::create_directories(final_path("s1").parent_path());
  fs::copy_file(sample(), merge_output("s1"));
  // The trigger aborts just the update to Completed. The probe and the move of the file can
  // therefore succeed, and the failure comes at the last step, when the file already has its final
  // name.
  ASSERT_TRUE(pool().execute_batch(
      "CREATE TRIGGER refuse_completion BEFORE UPDATE OF status ON packing_sessions "
      "WHEN NEW.status = 'Completed' BEGIN SELECT RAISE(ABORT, 'completion refused'); END;"));

  auto report = on_demand();
  ASSERT_FALSE(report.has_value());
  // The database's own message reaches the caller.
  EXPECT_NE(report.error().message.find("completion refused"), std::string::npos);
  // File and row have to agree again: the session is still Processing, so the output is back under
  // the name where a later recovery looks for it.
  EXPECT_TRUE(fs::exists(merge_output("s1")));
  EXPECT_FALSE(fs::exists(final_path("s1")));
  EXPECT_EQ(session_status(pool(), "s1"), "Processing");
  EXPECT_EQ(job_status(pool(), "j1"), "RUNNING");
}

TEST_F(Recovery, RequeuesOnlyJobsWhoseFinalVideoIsMissingAndWhoseSourceRemains) {
  // A real file, but outside the folder for temporary recordings, so it does not count as a
  // source.
  fs::path outside = app_.data_root() / "elsewhere" / "cam1.mkv";
  testing::write_file(outside, "recorded elsewhere");
  fs::path folder_as_camera = app_.temp_root() / "s-folder" / "cam1.mkv";
  // A folder with a camera file's name: the path exists but is no regular file.
  fs::create_directories(folder_as_camera);
  fs::path link_out = app_.temp_root() / "s-link" / "cam1.mkv";
  fs::create_directories(link_out.parent_path());
  // The link lies inside the temporary folder and its target outside, so a check of the written
  // path alone would accept it.
  fs::create_symlink(outside, link_out);
  fs::path stored_final = app_.video_root() / "kept.mp4";
  testing::write_file(stored_final, "final");

  // A job is requeued when it is FAILED or RUNNING, no final video exists on disk, and at least
  // one camera path leads to a regular file inside the temporary folder. Each row meets all of
  // this or breaks one part. In s-cam1-gone the second camera makes up for the missing first, and
  // in s-final-gone a stored path without its file counts as no video.
  const struct {
    const char* id;
    std::optional<std::string> cam1;
    std::optional<std::string> cam2;
    std::optional<std::string> final_video;
    const char* job_before;
    const char* job_after;
  } cases[] = {
      {"s-cam1", camera_file("s-cam1").string(), {}, {}, "FAILED", "PENDING"},
      {"s-running", camera_file("s-running").string(), {}, {}, "RUNNING", "PENDING"},
      {"s-cam2-only", {}, camera_file("s-cam2-only", "cam2.mkv").string(), {}, "FAILED", "PENDING"},
      {"s-cam1-gone",
       (app_.temp_root() / "s-cam1-gone" / "cam1.mkv").string(),
       camera_file("s-cam1-gone", "cam2.mkv").string(),
       {},
       "FAILED",
       "PENDING"},
      {"s-final-gone",
       camera_file("s-final-gone").string(),
       {},
       (app_.video_root() / "gone.mp4").string(),
       "FAILED",
       "PENDING"},
      {"s-pending", camera_file("s-pending").string(), {}, {}, "PENDING", "PENDING"},
      {"s-succeeded", camera_file("s-succeeded").string(), {}, {}, "SUCCEEDED", "SUCCEEDED"},
      {"s-outside", outside.string(), {}, {}, "FAILED", "FAILED"},
      {"s-folder", folder_as_camera.string(), {}, {}, "FAILED", "FAILED"},
      {"s-link", link_out.string(), {}, {}, "FAILED", "FAILED"},
      {"s-final-kept",
       camera_file("s-final-kept").string(),
       {},
       stored_final.string(),
       "FAILED",
       "FAILED"},
      {"s-no-camera", {}, {}, {}, "FAILED", "FAILED"},
  };
  std::uint32_t expected_requeued = 0;
  for (const auto& c : cases) {
    insert_session(pool(), {.id = c.id,
                            .status = "Processing",
                            .camera1_source_path = c.cam1,
                            .camera2_source_path = c.cam2,
                            .final_video_path = c.final_video});
    insert_job(pool(), {.id = std::string("j-") + c.id,
                        .session_id = c.id,
                        .status = c.job_before,
                        .attempts = 2,
                        .started_at = "1700000100"});
    // Counts just the rows whose status changes, the first four and s-final-gone, so 5. s-pending
    // is PENDING before and after and adds nothing.
    if (std::string(c.job_before) != c.job_after) ++expected_requeued;
  }

  auto report = on_demand();
  ASSERT_TRUE(report.has_value()) << report.error().message;
  EXPECT_EQ(report->requeued_jobs, expected_requeued);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::string job = std::string("j-") + c.id;
    EXPECT_EQ(job_status(pool(), job), c.job_after);
    // Requeueing does not reset the count, so earlier attempts still weigh on the job.
    EXPECT_EQ(
        text_column(pool(), "SELECT CAST(attempts AS TEXT) FROM processing_jobs WHERE id = ?", job),
        "2");
    EXPECT_EQ(session_status(pool(), c.id), "Processing");
  }
}

// Stands in for the recording flows: one session is being recorded here.
class OneLiveSession : public state::LiveSessions {
 public:
  // Runs the mark inside the call and returns true, unless the session is live; then the mark is
  // skipped and the answer is false. Recovery interrupts a session only by way of the mark.
  bool unless_live(std::string_view session_id, std::string_view workstation_code,
                   const std::function<void()>& mark) const override {
    // Noted before the decision, so a session that is refused shows up as well.
    asked.insert(std::string(session_id) + "@" + std::string(workstation_code));
    if (session_id == "s-live") return false;
    mark();
    return true;
  }
  // Mutable because the call that records into it is const.
  mutable std::set<std::string> asked;
};

TEST_F(Recovery, OnDemandLeavesTheSessionsOfThisProcessAlone) {
  insert_session(pool(), {.id = "s-live", .status = "Recording", .workstation_code = "BAN01"});
  insert_session(pool(), {.id = "s-stale", .status = "Stopping", .workstation_code = "BAN02"});
  insert_session(pool(), {.id = "s-done", .status = "Completed", .workstation_code = "BAN03"});
  OneLiveSession live;

  auto report = on_demand(&live);
  ASSERT_TRUE(report.has_value()) << report.error().message;
  // Only s-stale: a session whose mark was not run is not counted.
  EXPECT_EQ(report->interrupted_sessions, 1u);
  EXPECT_EQ(session_status(pool(), "s-live"), "Recording");
  EXPECT_EQ(session_status(pool(), "s-stale"), "Interrupted");
  // The Completed session is missing from the set, so only active ones are asked about, each with
  // its id and its workstation.
  EXPECT_EQ(live.asked, (std::set<std::string>{"s-live@BAN01", "s-stale@BAN02"}));
}

TEST_F(Recovery, WaitsForAMergeRunBeforeTouchingMergeJobs) {
  insert_session(pool(), {.id = "s-rec", .status = "Recording"});
  // Placed at BAN02, apart from the recording session, and given a camera file so that its job
  // qualifies for requeueing once recovery goes on.
  insert_session(pool(), {.id = "s-proc",
                          .status = "Processing",
                          .workstation_code = "BAN02",
                          .camera1_source_path = camera_file("s-proc").string()});
  insert_job(pool(), {.id = "j1", .session_id = "s-proc", .status = "RUNNING"});

  // The test holds the lock in place of a merge run, which makes the RUNNING job look like one
  // still being worked on.
  std::unique_lock merge_run(*app_.state().processing.processing_lock);
  // Runs on a thread of its own, because the call blocks until the lock is free.
  auto pending = std::async(std::launch::async, [this] { return on_demand(); });
  // Still unfinished after 300 ms means recovery is waiting. The job is read next, while the lock
  // is held, to see that it was not touched.
  ASSERT_EQ(pending.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(job_status(pool(), "j1"), "RUNNING");
  // Has to come before get(), which would otherwise wait for a recovery that waits for this lock.
  merge_run.unlock();

  auto report = pending.get();
  ASSERT_TRUE(report.has_value()) << report.error().message;
  EXPECT_EQ(report->interrupted_sessions, 1u);
  EXPECT_EQ(report->requeued_jobs, 1u);
  EXPECT_EQ(job_status(pool(), "j1"), "PENDING");
}

TEST_F(Recovery, ADatabaseErrorEndsRecoveryWithItsMessage) {
  insert_session(pool(), {.id = "s1", .status = "Recording"});
  // With the table renamed, any statement on processing_jobs fails, while the sessions can still
  // be read and written.
  ASSERT_TRUE(pool().execute("ALTER TABLE processing_jobs RENAME TO jobs_elsewhere"));
  auto report = startup();
  ASSERT_FALSE(report.has_value());
  EXPECT_NE(report.error().message.find("processing_jobs"), std::string::npos);
  // The session is still Recording, so an error over the jobs leaves no interrupted session
  // behind.
  EXPECT_EQ(count_rows(pool(), "SELECT count(*) FROM packing_sessions WHERE status = 'Recording'"),
            1);
}

}  // namespace
}  // namespace lumetra::application
