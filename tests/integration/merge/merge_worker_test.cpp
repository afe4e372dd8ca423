// The merge worker against a real database, real camera files and the real
// ffmpeg and ffprobe.

#include "application/merge/worker.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "infrastructure/ffmpeg/media_tool.h"
#include "merge_fixture.h"

namespace lumetra::application {
namespace {

namespace fs = std::filesystem;
using testing::MergeTest;
using testing::probe_video;

// Runs the real merge, with something done just before it.
class HookedMerger : public ffmpeg::VideoMerger {
 public:
  explicit HookedMerger(std::function<void(const fs::path&)> before) : before_(std::move(before)) {}
  std::expected<void, std::string> merge(const std::vector<std::string>& arguments,
                                         const fs::path& output) const override {
    // The hook gets the temporary output path and runs in the same call, so what it changes in the
    // database is in place before FFmpeg starts and well before the session is completed.
    before_(output);
    return real_.merge(arguments, output);
  }

 private:
  std::function<void(const fs::path&)> before_;
  ffmpeg::MediaTool real_{testing::FFMPEG, ffmpeg::MERGE_TIMEOUT};
};

// Follows one job to its end: the clips are merged into a temporary file, which is probed, renamed
// to its final place and entered in the database. The checks compare the stored values with the
// file on disk.
TEST_F(MergeTest, TwoCamerasBecomeTheFinalVideoAndTheSessionIsCompleted) {
  seed_session("s1");
  auto handled = run();
  ASSERT_TRUE(handled.has_value()) << handled.error().message;
  EXPECT_EQ(*handled, 1u);

  EXPECT_EQ(session_status("s1"), "Completed");
  EXPECT_EQ(job_status("s1"), "SUCCEEDED");
  EXPECT_EQ(session_error("s1"), std::nullopt);
  EXPECT_EQ(testing::optional_text_column(
                pool(), "SELECT final_video_path FROM packing_sessions WHERE id = ?", "s1"),
            final_path("s1").string());
  auto duration = pool().query_int64("SELECT duration_ms FROM packing_sessions WHERE id = 's1'");
  auto size = pool().query_int64("SELECT file_size_bytes FROM packing_sessions WHERE id = 's1'");
  ASSERT_TRUE(duration && size);
  EXPECT_NEAR(static_cast<double>(*duration), 2000.0, 150.0);
  EXPECT_EQ(*size, static_cast<std::int64_t>(fs::file_size(final_path("s1"))));

  auto facts = probe_video(final_path("s1"));
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->codec, "h264");
  // ffprobe reports a comma-separated list of related format names for MP4, so the test looks for
  // the name inside it.
  EXPECT_NE(facts->format.find("mp4"), std::string::npos);
  EXPECT_FALSE(fs::exists(merge_temporary_path(final_path("s1"))));
  // The camera files stay: the worker never deletes a recording.
  EXPECT_TRUE(fs::exists(session_folder("s1") / "cam1.mkv"));
  EXPECT_TRUE(fs::exists(session_folder("s1") / "cam2.mkv"));
}

// A workstation code longer than a file name may be makes the folder name
// shorter, not the merge fail.
TEST_F(MergeTest, TenThousandCharacterWorkstationCodeStillMerges) {
  seed_session("long-code");
  // À takes two bytes in UTF-8, so each round adds 5 bytes and 2000 rounds reach exactly 10000.
  std::string code;
  while (code.size() < 10000) code += "BÀN-";
  ASSERT_TRUE(pool()
                  .execute("UPDATE packing_sessions SET workstation_code = ? WHERE id = ?",
                           {code, "long-code"})
                  .has_value());
  auto handled = run();
  ASSERT_TRUE(handled.has_value()) << handled.error().message;
  EXPECT_EQ(session_status("long-code"), "Completed");
  // The path comes from the database because final_path builds the BAN01 folder, which this
  // session no longer uses.
  const auto stored = testing::optional_text_column(
      pool(), "SELECT final_video_path FROM packing_sessions WHERE id = ?", "long-code");
  ASSERT_TRUE(stored.has_value());
  const fs::path final_video(*stored);
  EXPECT_TRUE(fs::is_regular_file(final_video));
  // 255 bytes is the longest single name that common Linux file systems take, and size() counts
  // bytes, not characters.
  EXPECT_LE(final_video.parent_path().filename().string().size(), 255u);
  EXPECT_TRUE(final_video.filename().string().ends_with("_long-code.mp4"));
}

// Three jobs, each kept back for another reason: its session is not Processing, its two attempts
// are used up, or it is already FAILED. A run that finds nothing else returns 0, not an error, and
// leaves the statuses as they were.
TEST_F(MergeTest, NoClaimableJobTakesTheLockAndReturnsZero) {
  testing::insert_session(pool(), {.id = "interrupted", .status = "Interrupted"});
  testing::insert_job(pool(), {.id = "j-interrupted", .session_id = "interrupted"});
  seed_session("used-up");
  ASSERT_TRUE(
      pool().execute("UPDATE processing_jobs SET attempts = 2 WHERE session_id = 'used-up'"));
  testing::insert_session(pool(), {.id = "done", .status = "Processing"});
  testing::insert_job(pool(), {.id = "j-done", .session_id = "done", .status = "FAILED"});

  auto handled = run();
  ASSERT_TRUE(handled.has_value()) << handled.error().message;
  EXPECT_EQ(*handled, 0u);
  EXPECT_EQ(job_status("interrupted"), "PENDING");
  EXPECT_EQ(job_status("used-up"), "PENDING");
  EXPECT_EQ(job_status("done"), "FAILED");
  // The lock was released: a second run gets it.
  EXPECT_TRUE(processing.processing_lock->try_lock());
  processing.processing_lock->unlock();
}

TEST_F(MergeTest, JobsAreMergedOldestFirstInOneRun) {
  // Both the insertion order and the order of the ids would put the newer job first, so the
  // expected order has to come from created_at.
  seed_session("newer", false, "1700000200");
  seed_session("older", false, "1700000100");
  std::vector<std::string> order;
  processing.merger = std::make_shared<HookedMerger>(
      [&](const fs::path& output) { order.push_back(output.filename().string()); });

  auto handled = run();
  ASSERT_TRUE(handled.has_value()) << handled.error().message;
  EXPECT_EQ(*handled, 2u);
  ASSERT_EQ(order.size(), 2u);
  // The merger is given the temporary name, which is the final name followed by .processing, as in
  // _older.mp4.processing.
  EXPECT_NE(order[0].find("_older.mp4.processing"), std::string::npos);
  EXPECT_NE(order[1].find("_newer.mp4.processing"), std::string::npos);
  EXPECT_EQ(session_status("older"), "Completed");
  EXPECT_EQ(session_status("newer"), "Completed");
}

TEST_F(MergeTest, OneCameraWithoutAnyFilterKeepsItsSize) {
  seed_session("one", false);
  const fs::path no_fonts[] = {"/nonexistent/font.ttf"};
  ASSERT_TRUE(run(no_fonts).has_value());
  auto facts = probe_video(final_path("one"));
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->width, 1280);
  EXPECT_EQ(facts->height, 720);
  EXPECT_EQ(session_status("one"), "Completed");
}

// A reconnected camera whose parts were never joined (the program died while
// it recorded): the merge joins them first, so the final video holds all of them.
TEST_F(MergeTest, PartsLeftBesideACameraFileAreJoinedBeforeTheMerge) {
  seed_session("parts");
  // cam1 has no part 2, so the numbers may have gaps. With its main file, each camera ends up with
  // three equal stretches, so neither is shorter than the other.
  const char* parts[] = {"cam1.part1.mkv", "cam1.part3.mkv", "cam2.part1.mkv", "cam2.part2.mkv"};
  for (const char* part : parts) fs::copy_file(clips_.cam1, session_folder("parts") / part);
  processing.ffmpeg_path = testing::FFMPEG;
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(session_status("parts"), "Completed");
  auto facts = probe_video(final_path("parts"));
  ASSERT_TRUE(facts.has_value());
  // Each camera: three stretches of 2 s.
  EXPECT_NEAR(facts->duration_s, 6.0, 0.4);
  for (const char* part : parts) EXPECT_FALSE(fs::exists(session_folder("parts") / part)) << part;
}

TEST_F(MergeTest, LeftoverTemporaryFileAndExistingFinalFileAreReplaced) {
  seed_session("again");
  fs::create_directories(final_path("again").parent_path());
  // Neither of these files holds a video, so the probe further down can succeed only if the new
  // merge replaced the final one. Their folder is created first because no merge has made it yet.
  testing::write_file(merge_temporary_path(final_path("again")), "partial from a crash");
  testing::write_file(final_path("again"), "old video");

  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(session_status("again"), "Completed");
  EXPECT_TRUE(probe_video(final_path("again")).has_value());
  EXPECT_FALSE(fs::exists(merge_temporary_path(final_path("again"))));
}

// Each bad camera file fails both attempts of the one run; the second failure
// ends the job and the session.
TEST_F(MergeTest, UnusableSourcesFailTwiceAndEndTheSession) {
  // A real video in a place outside the session's folder, so the case that points to it fails for
  // its location and not for its content.
  const fs::path outside = processing.settings.storage.video_root / "elsewhere.mkv";
  fs::create_directories(outside.parent_path());
  fs::copy_file(clips_.cam1, outside);

  // FFPROBE_FAILED is expected for a source that is missing, empty, not a regular file, outside
  // the session folder or without a path. The text file exists, has bytes and lies in the right
  // folder, so it gets as far as FFmpeg and ends with MERGE_FAILED.
  const struct {
    const char* id;
    std::function<void(MergeTest&, const std::string&)> spoil;
    const char* code;
  } cases[] = {
      {"missing",
       [](MergeTest& t, const std::string& id) { fs::remove(t.session_folder(id) / "cam1.mkv"); },
       "FFPROBE_FAILED"},
      {"empty",
       [](MergeTest& t, const std::string& id) {
         testing::write_file(t.session_folder(id) / "cam1.mkv", "");
       },
       "FFPROBE_FAILED"},
      {"folder",
       [](MergeTest& t, const std::string& id) {
         // A directory at the path exists but is not a file; using camera 2 shows that the second
         // source is checked as well.
         fs::remove(t.session_folder(id) / "cam2.mkv");
         fs::create_directory(t.session_folder(id) / "cam2.mkv");
       },
       "FFPROBE_FAILED"},
      {"outside",
       [&](MergeTest& t, const std::string& id) {
         ASSERT_TRUE(
             t.pool().execute("UPDATE packing_sessions SET camera1_source_path = ? WHERE id = ?",
                              {outside.string(), id}));
       },
       "FFPROBE_FAILED"},
      {"dotdot",
       [](MergeTest& t, const std::string& id) {
         // As text this path begins with the session folder, yet .. leads to a neighbour, so
         // comparing unresolved prefixes would accept it. A real clip is put there to leave the
         // location as the sole reason to fail.
         ASSERT_TRUE(t.pool().execute(
             "UPDATE packing_sessions SET camera1_source_path = ? WHERE id = ?",
             {(t.session_folder(id) / ".." / "dotdot-other" / "cam1.mkv").string(), id}));
         fs::create_directories(t.session_folder("dotdot-other"));
         fs::copy_file(clips_.cam1, t.session_folder("dotdot-other") / "cam1.mkv");
       },
       "FFPROBE_FAILED"},
      {"no-path",
       [](MergeTest& t, const std::string& id) {
         ASSERT_TRUE(t.pool().execute(
             "UPDATE packing_sessions SET camera1_source_path = NULL WHERE id = ?", {id}));
       },
       "FFPROBE_FAILED"},
      {"not-video",
       [](MergeTest& t, const std::string& id) {
         testing::write_file(t.session_folder(id) / "cam1.mkv", "this is not a video");
       },
       "MERGE_FAILED"},
  };
  // All sessions are seeded and spoiled before the single run, so one bad job must not keep the
  // run from reaching the next.
  for (const auto& c : cases) {
    seed_session(c.id);
    c.spoil(*this, c.id);
  }
  auto handled = run();
  ASSERT_TRUE(handled.has_value()) << handled.error().message;
  // The count is of attempts, not jobs: 7 cases times 2 attempts gives 14.
  EXPECT_EQ(*handled, 2 * std::size(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(session_status(c.id), "ProcessingFailed");
    EXPECT_EQ(session_error(c.id), c.code);
    EXPECT_EQ(job_status(c.id), "FAILED");
    EXPECT_EQ(job_attempts(c.id), 2);
    EXPECT_EQ(job_error(c.id), c.code);
    EXPECT_EQ(testing::optional_text_column(
                  pool(), "SELECT error_message FROM packing_sessions WHERE id = ?", c.id),
              "merge or final ffprobe failed");
    EXPECT_FALSE(fs::exists(final_path(c.id)));
  }
  // The file outside the session folder was not touched, let alone merged.
  EXPECT_TRUE(fs::exists(outside));
}

TEST_F(MergeTest, ALayoutOutsideTheTwoNamesFailsOneCameraJobsToo) {
  // Layout names are matched with their case, so "PIP" is not "pip". A single camera has nothing
  // to arrange, but the setting is still checked.
  processing.settings.processing.layout = "PIP";
  seed_session("one", false);
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(session_status("one"), "ProcessingFailed");
  EXPECT_EQ(job_error("one"), "MERGE_FAILED");
}

// A scripted merger: what each call does, in turn.
class ScriptedMerger : public ffmpeg::VideoMerger {
 public:
  using Step = std::function<std::expected<void, std::string>(const std::vector<std::string>&,
                                                              const fs::path&)>;
  explicit ScriptedMerger(std::vector<Step> steps) : steps_(std::move(steps)) {}
  std::expected<void, std::string> merge(const std::vector<std::string>& arguments,
                                         const fs::path& output) const override {
    // The lock is held while the step runs, so a step must not call merge on the same object.
    std::lock_guard lock(mutex_);
    // at() throws once the script runs out, so a merge beyond the listed steps shows up instead of
    // repeating one.
    return steps_.at(calls_++)(arguments, output);
  }

 private:
  mutable std::mutex mutex_;
  mutable std::size_t calls_ = 0;
  std::vector<Step> steps_;
};

// The attempts fail in different ways, the first at the probe and the second in the merge, so a
// stored MERGE_FAILED can only stem from the second.
TEST_F(MergeTest, FirstAttemptFailureWaitsAndTheSecondCodeIsTheOneKept) {
  seed_session("s1");
  processing.merger = std::make_shared<ScriptedMerger>(std::vector<ScriptedMerger::Step>{
      // Claims success but writes nothing: the probe fails.
      [](const auto&, const fs::path&) -> std::expected<void, std::string> { return {}; },
      [](const auto&, const fs::path&) -> std::expected<void, std::string> {
        return std::unexpected("ffmpeg merge failed");
      },
  });
  auto handled = run();
  ASSERT_TRUE(handled.has_value());
  EXPECT_EQ(*handled, 2u);
  EXPECT_EQ(job_status("s1"), "FAILED");
  EXPECT_EQ(job_attempts("s1"), 2);
  EXPECT_EQ(job_error("s1"), "MERGE_FAILED");
  EXPECT_EQ(session_status("s1"), "ProcessingFailed");
  EXPECT_EQ(session_error("s1"), "MERGE_FAILED");
}

TEST_F(MergeTest, ASuccessAfterAFailedAttemptClearsTheErrors) {
  seed_session("s1");
  auto real = std::make_shared<ffmpeg::MediaTool>(testing::FFMPEG, ffmpeg::MERGE_TIMEOUT);
  processing.merger = std::make_shared<ScriptedMerger>(std::vector<ScriptedMerger::Step>{
      [](const auto&, const fs::path& output) -> std::expected<void, std::string> {
        // A failed merge that leaves a broken file behind, so the next step can check that it was
        // cleared away.
        testing::write_file(output, "half a video");
        return std::unexpected("ffmpeg merge failed");
      },
      [real](const std::vector<std::string>& arguments, const fs::path& output) {
        // The first attempt's leftover was removed before this one.
        EXPECT_FALSE(fs::exists(output));
        return real->merge(arguments, output);
      },
  });
  auto handled = run();
  ASSERT_TRUE(handled.has_value()) << handled.error().message;
  EXPECT_EQ(session_status("s1"), "Completed");
  EXPECT_EQ(session_error("s1"), std::nullopt);
  EXPECT_EQ(job_status("s1"), "SUCCEEDED");
  // Failed attempts are what is counted: one failure and one success leave 1.
  EXPECT_EQ(job_attempts("s1"), 1);
  EXPECT_EQ(job_error("s1"), std::nullopt);
}

TEST_F(MergeTest, CompletionThatFailsPutsTheVideoAndTheJobBack) {
  seed_session("s1");
  // The later time puts s2 behind s1, so it is still untouched when s1 ends the run.
  seed_session("s2", true, "1700000500");
  // The session leaves Processing while FFmpeg works, so the completion finds no row.
  processing.merger = std::make_shared<HookedMerger>([this](const fs::path&) {
    ASSERT_TRUE(
        pool().execute("UPDATE packing_sessions SET status = 'Interrupted' WHERE id = 's1'"));
  });
  auto handled = run();
  // A failed completion is returned as an error instead of a count, unlike a failed merge, which
  // is counted and tried again.
  ASSERT_FALSE(handled.has_value());
  EXPECT_EQ(handled.error().message,
            "database update failed after final rename: session completion update did not "
            "affect one row");
  EXPECT_EQ(job_status("s1"), "PENDING");
  // The attempt is not charged, so the job keeps both tries for the next run.
  EXPECT_EQ(job_attempts("s1"), 0);
  EXPECT_FALSE(fs::exists(final_path("s1")));
  // The finished video was moved back to its temporary name and can still be read.
  EXPECT_TRUE(probe_video(merge_temporary_path(final_path("s1"))).has_value());
  // The run ended there: the next job waits for the next run.
  EXPECT_EQ(job_status("s2"), "PENDING");
}

}  // namespace
}  // namespace lumetra::application
