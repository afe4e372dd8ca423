// The start-up sequence on real data roots, with the real database layer,
// settings file and media tools.

#include "app/startup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "base/logging.h"
#include "infrastructure/db/database.h"
#include "state/settings_json.h"
#include "support/state_fixture.h"

namespace lumetra::app {
namespace {

namespace fs = std::filesystem;
using namespace state;
using testing::count_rows;
using testing::read_file;
using testing::ScopedProgramData;
using testing::TempDir;
using testing::write_file;

// The folders a start creates directly below the data root.
const char* const FOLDERS[] = {"data", "config", "logs", "temp", "videos"};

// Every entry under the data root with its kind, and every file's content,
// except SQLite's own side files, which come and go with the connections.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(entry.path(), root).string();
    // Skipped by suffix, before the kind of entry is looked at.
    if (name.ends_with("-wal") || name.ends_with("-shm")) continue;
    // The database file itself gets no entry either, not even its name; what matters in it is
    // compared through ledger_of. Every other file, those under logs included, goes in with its
    // content.
    if (entry.is_directory()) {
      tree[name] = "<folder>";
    } else if (name != "data/app.db") {
      tree[name] = read_file(entry.path());
    }
  }
  return tree;
}

// Puts the migration table into one text, a line for each migration in version order. Since
// installed_on and execution_time are part of it, a migration that was applied again would show up
// even if its version and checksum stayed the same.
std::string ledger_of(const db::Pool& pool) {
  auto rows = pool.query_all(
      "SELECT version || '|' || description || '|' || success || '|' || hex(checksum) || '|' || "
      "installed_on || '|' || execution_time FROM schema_migrations ORDER BY version",
      {}, [](const db::Row& row) { return row.text(0); });
  // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void. After a
  // failed query value_or supplies an empty list and the ledger comes out empty.
  EXPECT_TRUE(rows.has_value()) << rows.error().message;
  std::string ledger;
  for (const std::string& row : rows.value_or(std::vector<std::string>{})) ledger += row + "\n";
  return ledger;
}

std::string session_status(const db::Pool& pool, const std::string& id) {
  return testing::text_column(pool, "SELECT status FROM packing_sessions WHERE id = ?", id);
}

// Starts twice on one data root and compares the folder tree and the migration ledger taken after
// each start.
TEST(Startup, FirstStartBuildsTheDataRootAndASecondStartChangesNothing) {
  ScopedProgramData program_data;
  const fs::path root = program_data.data_root();
  TempDir resources;  // nothing shipped: the tools come from PATH

  // Logging is set up by the test itself, ahead of the state, and writes into the same root; the
  // log file expected further down belongs to it.
  ASSERT_TRUE(base::init_logging(root / "logs").has_value());
  auto first = init_app_state(resources.path());
  ASSERT_TRUE(first.has_value()) << first.error().message;

  for (const char* folder : FOLDERS) EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
  EXPECT_TRUE(fs::is_regular_file(root / "data" / "app.db"));
  EXPECT_EQ(count_rows(first->pool, "SELECT count(*) FROM schema_migrations WHERE success = 1"), 3);
  auto defaults = settings_to_pretty_json(default_settings(root));
  ASSERT_TRUE(defaults.has_value());
  EXPECT_EQ(read_file(root / "config" / "settings.json"), *defaults);
  EXPECT_EQ(first->settings, default_settings(root));
  EXPECT_TRUE(
      fs::is_regular_file(root / "logs" / base::log_file_name(std::chrono::system_clock::now())));
  EXPECT_EQ(first->data_root, root);
  EXPECT_TRUE(first->instance_lock.held());

  // The tools were resolved and asked for their encoders.
  ASSERT_TRUE(first->recording.ffmpeg_path.has_value());
  EXPECT_EQ(first->recording.ffmpeg_path->filename(), "ffmpeg");
  EXPECT_EQ(first->recording.ffprobe_path->filename(), "ffprobe");
  EXPECT_FALSE(first->recording.available_encoders.empty());

  // Both snapshots are taken while the first state is alive, since the ledger is read through its
  // pool.
  auto tree = tree_of(root);
  std::string ledger = ledger_of(first->pool);
  // Assigning an error destroys the first state, and with it the pool and the instance lock.
  // Without this the second start in the same process would be refused as already running.
  first = std::unexpected(StartupError{"first program ended"});

  auto second = init_app_state(resources.path());
  ASSERT_TRUE(second.has_value()) << second.error().message;
  EXPECT_EQ(tree_of(root), tree);
  EXPECT_EQ(ledger_of(second->pool), ledger);
}

// The live session is inserted after the first start. Had the refused start reached recovery, it
// would have turned "Recording" into "Interrupted".
TEST(Startup, ASecondProgramOnTheSameDataRootIsRefusedAndTouchesNothing) {
  ScopedProgramData program_data;
  TempDir resources;
  auto first = init_app_state(resources.path());
  ASSERT_TRUE(first.has_value()) << first.error().message;
  testing::insert_session(first->pool, {.id = "s-live", .status = "Recording"});

  auto second = init_app_state(resources.path());
  ASSERT_FALSE(second.has_value());
  EXPECT_TRUE(second.error().already_running);
  EXPECT_NE(second.error().message.find("already running"), std::string::npos);
  EXPECT_EQ(session_status(first->pool, "s-live"), "Recording");
}

// The resource folder arrives as an expected value that already holds an error. The start hands
// that text on unchanged and stops before it creates the data root.
TEST(Startup, WithoutAResourceFolderNothingIsCreated) {
  ScopedProgramData program_data;
  auto state = init_app_state(std::unexpected(std::string("no resource folder")));
  ASSERT_FALSE(state.has_value());
  EXPECT_EQ(state.error().message, "no resource folder");
  EXPECT_FALSE(fs::exists(program_data.data_root()));
}

// The settings text breaks off in the middle of the JSON. The start must fail with a message and
// leave the file exactly as it was, not overwrite it with defaults.
TEST(Startup, BadSettingsStopAfterTheMigrations) {
  TempDir dir;
  const fs::path root = dir.path() / "Corvantis";
  write_file(root / "config" / "settings.json", "{\"workstations\": [");

  auto state = build_app_state(testing::MISSING_TOOL, testing::MISSING_TOOL, root);
  ASSERT_FALSE(state.has_value());
  EXPECT_FALSE(state.error().message.empty());
  EXPECT_EQ(read_file(root / "config" / "settings.json"), "{\"workstations\": [");

  // The failed start gave back no state, so the database is opened anew to look at its migration
  // records.
  auto pool = db::open_database(root);
  ASSERT_TRUE(pool.has_value());
  EXPECT_EQ(count_rows(*pool, "SELECT count(*) FROM schema_migrations"), 3);
}

// Recovery must wait until the settings have been read: a start that fails on them may not touch
// the work of the earlier run.
TEST(Startup, BadSettingsLeaveARecordingSessionRecording) {
  TempDir dir;
  const fs::path root = dir.path() / "Corvantis";
  {
    // The inner scope ends the earlier state before the next start, as if the program had been
    // closed. The rows it inserted stay in the database file.
    auto earlier = build_app_state(testing::MISSING_TOOL, testing::MISSING_TOOL, root);
    ASSERT_TRUE(earlier.has_value()) << earlier.error().message;
    testing::insert_session(earlier->pool, {.id = "s-rec", .status = "Recording"});
    testing::insert_job(earlier->pool, {.id = "j-run", .session_id = "s-rec", .status = "RUNNING"});
  }
  write_file(root / "config" / "settings.json", "not json");

  auto state = build_app_state(testing::MISSING_TOOL, testing::MISSING_TOOL, root);
  ASSERT_FALSE(state.has_value());
  auto pool = db::open_database(root);
  ASSERT_TRUE(pool.has_value());
  EXPECT_EQ(session_status(*pool, "s-rec"), "Recording");
  EXPECT_EQ(testing::text_column(*pool, "SELECT status FROM processing_jobs WHERE id = ?", "j-run"),
            "RUNNING");
}

// A regular file named "data" keeps the folder of that name from being created. None of the other
// four folders exists afterwards, so data comes first in the order, and the message has to mention
// it.
TEST(Startup, AFileWhereTheDataFolderBelongsStopsBeforeTheOtherFolders) {
  TempDir dir;
  const fs::path root = dir.path() / "Corvantis";
  write_file(root / "data", "a file");

  auto state = build_app_state(testing::MISSING_TOOL, testing::MISSING_TOOL, root);
  ASSERT_FALSE(state.has_value());
  EXPECT_NE(state.error().message.find("data"), std::string::npos);
  for (const char* folder : {"config", "logs", "temp", "videos"}) {
    EXPECT_FALSE(fs::exists(root / folder)) << folder;
  }
}

// At start-up a RUNNING job goes back to PENDING along with the interruption of the recording
// session. The recovery command, in contrast, leaves RUNNING jobs alone.
TEST(Startup, InterruptedWorkOfTheLastRunIsRecovered) {
  TempDir dir;
  const fs::path root = dir.path() / "Corvantis";
  {
    auto earlier = build_app_state(testing::MISSING_TOOL, testing::MISSING_TOOL, root);
    ASSERT_TRUE(earlier.has_value()) << earlier.error().message;
    testing::insert_session(earlier->pool, {.id = "s-rec", .status = "Recording"});
    testing::insert_session(earlier->pool,
                            {.id = "s-done", .status = "Completed", .workstation_code = "BAN02"});
    testing::insert_job(earlier->pool,
                        {.id = "j-run", .session_id = "s-done", .status = "RUNNING"});
  }
  auto state = build_app_state(testing::MISSING_TOOL, testing::MISSING_TOOL, root);
  ASSERT_TRUE(state.has_value()) << state.error().message;
  EXPECT_EQ(session_status(state->pool, "s-rec"), "Interrupted");
  EXPECT_EQ(
      testing::text_column(state->pool, "SELECT status FROM processing_jobs WHERE id = ?", "j-run"),
      "PENDING");
}

TEST(Startup, TheNewStateIsSignedOutIdleAndHoldsOneSettingsSnapshot) {
  testing::StartedApp app;
  AppState& state = app.state();
  EXPECT_EQ(state.signed_in_employee->current(), std::nullopt);
  EXPECT_EQ(state.login_attempts->size(), 0u);
  EXPECT_TRUE(state.recording.available_encoders.empty());  // no FFmpeg to ask
  EXPECT_EQ(state.recording.ffmpeg_path, testing::MISSING_TOOL);
  // The recording and processing services carry their own copies of the settings; right after the
  // start all three must be equal.
  EXPECT_EQ(state.settings, state.recording.settings);
  EXPECT_EQ(state.settings, state.processing.settings);
  EXPECT_EQ(state.settings.storage.temp_root, app.data_root() / "temp");

  // A clone of the processing service has its own settings and shares the lock.
  ProcessingService clone = state.processing;
  // Changing the copy's value must not reach the original service, which is still compared with
  // the state's settings afterwards.
  clone.settings.processing.crf = 40;
  EXPECT_EQ(state.processing.settings, state.settings);
  {
    std::lock_guard merge_run(*clone.processing_lock);
    EXPECT_FALSE(state.processing.processing_lock->try_lock());
  }
  // The guard taken through the clone has ended with its scope, so the original can take the lock
  // now. A successful try_lock owns it and needs the matching unlock.
  ASSERT_TRUE(state.processing.processing_lock->try_lock());
  state.processing.processing_lock->unlock();
}

}  // namespace
}  // namespace lumetra::app
