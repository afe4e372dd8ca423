#include "application/settings/backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/settings.h"
#include "support/state_fixture.h"
#include "support/temp_dir.h"

namespace lumetra::application {
namespace {

namespace fs = std::filesystem;
using testing::count_rows;

constexpr const char* BACKUP_TEXT = "Không thể tạo backup database.";

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::int64_t sessions_in(const fs::path& copy) {
  db::ConnectOptions options;
  options.path = copy;
  options.read_only = true;
  auto pool = db::Pool::open(options);
  EXPECT_TRUE(pool) << pool.error().message;
  if (!pool) return -1;
  auto count = pool->query_int64("SELECT count(*) FROM packing_sessions");
  EXPECT_TRUE(count) << count.error().message;
  return count.value_or(-1);
}

class Backup : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::insert_employee(pool(), "AD01", "admin");
    testing::insert_session(pool(), {.id = "s1", .status = "Completed"});
    testing::insert_session(pool(),
                            {.id = "s2", .status = "Completed", .workstation_code = "BAN02"});
    app_.state().signed_in_employee->sign_in("AD01");
  }
  const db::Pool& pool() { return app_.state().pool; }
  fs::path folder() const { return app_.data_root() / "backup"; }

  testing::StartedApp app_;
};

TEST_F(Backup, FirstBackupIsAPrivateReadableCopyWithItsAuditRecord) {
  auto path = commands::backup_database_file(app_.state());
  ASSERT_TRUE(path) << path.error();
  const fs::path copy = *path;
  EXPECT_EQ(copy.parent_path(), fs::canonical(folder()));
  EXPECT_TRUE(copy.filename().string().starts_with("app-"));
  EXPECT_EQ(copy.extension(), ".db");
  EXPECT_EQ(names_in(folder()), std::vector<std::string>{copy.filename().string()});
  EXPECT_EQ(mode_of(folder()), 0700u);
  EXPECT_EQ(mode_of(copy), 0600u);
  EXPECT_EQ(sessions_in(copy), 2);
  // The check of the copy leaves no side files behind it.
  EXPECT_EQ(names_in(folder()).size(), 1u);
  EXPECT_EQ(count_rows(pool(),
                       "SELECT count(*) FROM audit_events WHERE action = "
                       "'DATABASE_BACKUP_CREATED' AND entity_type = 'database_backup' "
                       "AND actor_employee_code = 'AD01' AND entity_id = '" +
                           *path + "'"),
            1);
}

TEST_F(Backup, RotationKeepsTheSevenGreatestDbNames) {
  fs::create_directories(folder());
  const std::vector<std::string> earlier = {"app-1700000001.db", "app-1700000002.db",
                                            "app-1700000003.db", "app-1700000004.db",
                                            "app-1700000005.db"};
  for (const auto& name : earlier) testing::write_file(folder() / name, "old");
  // Sorts first and goes first; app.db sorts after every stamped name and stays;
  // other extensions are never counted.
  for (const char* name : {"aa.db", "app.db", "notes.txt", "app-1700000000.db.tmp", "x.DB"}) {
    testing::write_file(folder() / name, "other");
  }
  auto path = create_database_backup(pool(), app_.data_root(), "AD01", 1800000000);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(
      names_in(folder()),
      (std::vector<std::string>{"app-1700000000.db.tmp", "app-1700000001.db", "app-1700000002.db",
                                "app-1700000003.db", "app-1700000004.db", "app-1700000005.db",
                                "app-1800000000.db", "app.db", "notes.txt", "x.DB"}));
  // An eighth: the oldest stamped backup goes.
  ASSERT_TRUE(create_database_backup(pool(), app_.data_root(), "AD01", 1800000001));
  EXPECT_FALSE(fs::exists(folder() / "app-1700000001.db"));
  EXPECT_TRUE(fs::exists(folder() / "app-1700000002.db"));
  EXPECT_TRUE(fs::exists(folder() / "app.db"));
}

TEST_F(Backup, RefusedCallerLeavesNothing) {
  for (const char* code : {"NOBODY", "NV01"}) {  // NV01 is a packer
    app_.state().signed_in_employee->sign_in(code);
    EXPECT_EQ(commands::backup_database_file(app_.state()).error(), "UNAUTHORIZED");
  }
  app_.state().signed_in_employee->sign_out();
  EXPECT_EQ(commands::backup_database_file(app_.state()).error(), "UNAUTHORIZED");
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(Backup, FailedCopyKeepsItsTemporaryFileAndALaterBackupSucceeds) {
  fs::create_directories(folder());
  testing::write_file(folder() / "app-1800000000.db.tmp", "not empty");
  EXPECT_EQ(create_database_backup(pool(), app_.data_root(), "AD01", 1800000000).error(),
            BACKUP_TEXT);
  EXPECT_EQ(names_in(folder()), std::vector<std::string>{"app-1800000000.db.tmp"});
  ASSERT_TRUE(create_database_backup(pool(), app_.data_root(), "AD01", 1800000001));
  EXPECT_EQ(names_in(folder()),
            (std::vector<std::string>{"app-1800000000.db.tmp", "app-1800000001.db"}));
  EXPECT_EQ(count_rows(pool(), "SELECT count(*) FROM audit_events"), 1);
}

TEST_F(Backup, QuoteInTheDataRootIsTakenLiterally) {
  testing::TempDir dir;
  const fs::path root = dir.path() / "it's'; DROP TABLE employees; --";
  auto path = create_database_backup(pool(), root, "AD01", 1800000000);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(fs::path(*path), fs::canonical(root / "backup" / "app-1800000000.db"));
  EXPECT_EQ(sessions_in(*path), 2);
  EXPECT_EQ(count_rows(pool(), "SELECT count(*) FROM employees"), 2);
}

TEST_F(Backup, SameSecondBackupReplacesTheEarlierOne) {
  ASSERT_TRUE(create_database_backup(pool(), app_.data_root(), "AD01", 1800000000));
  testing::insert_session(pool(), {.id = "s3", .status = "Completed", .workstation_code = "BAN03"});
  auto again = create_database_backup(pool(), app_.data_root(), "AD01", 1800000000);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(sessions_in(*again), 3);
  EXPECT_EQ(names_in(folder()), std::vector<std::string>{"app-1800000000.db"});
}

}  // namespace
}  // namespace lumetra::application
