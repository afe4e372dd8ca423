/*
 * Runs the file replacement functions on real files in a temporary folder and checks what is left
 * on disk afterwards. A full save must leave the new content, the requested mode and no temporary
 * file. The two failing saves break at different steps, creating the temporary file and renaming
 * it, and in both the target must stay untouched. The last test calls the sync and replace
 * functions directly.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "support/temp_dir.h"

namespace lumetra::platform {
namespace {

namespace fs = std::filesystem;
using lumetra::testing::read_file;
using lumetra::testing::TempDir;
using lumetra::testing::write_file;

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100600
// becomes 0600. If stat fails, the test is marked failed and the zeroed struct gives 0.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(WriteFileAtomically, ReplacesTargetWithPrivateFileAndLeavesNoTemporary) {
  TempDir temp;
  const fs::path target = temp.path() / "settings.json";
  const fs::path tmp = temp.path() / "settings.json.tmp";
  write_file(target, "old");
  // Differs from the 0600 passed below, so the final mode can't have come from the old target.
  fs::permissions(target, fs::perms(0644));
  // A temporary file left by an earlier, interrupted save keeps no say over the mode.
  write_file(tmp, "leftover from a crash, longer than the new content");
  fs::permissions(tmp, fs::perms(0666));

  ASSERT_TRUE(write_file_atomically(target, tmp, "new", 0600));
  // The leftover was longer than "new", so writing over it without truncating would leave its tail
  // here.
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_FALSE(fs::exists(tmp));
}

TEST(WriteFileAtomically, FailuresLeaveTheTargetAsItWas) {
  TempDir temp;
  const fs::path target = temp.path() / "settings.json";
  write_file(target, "old");

  // The temporary file cannot be created: its folder is a file.
  write_file(temp.path() / "blocked", "");
  auto no_temp = write_file_atomically(target, temp.path() / "blocked" / "x.tmp", "new", 0600);
  ASSERT_FALSE(no_temp);
  // ENOTDIR because a parent in the path is a regular file; a parent that did not exist would give
  // ENOENT.
  EXPECT_EQ(no_temp.error().code.value(), ENOTDIR);
  EXPECT_EQ(read_file(target), "old");

  // The rename fails: a folder stands at the target. The temporary file stays.
  const fs::path folder_target = temp.path() / "folder";
  fs::create_directory(folder_target);
  // The child shows afterwards that the folder kept its contents.
  fs::create_directory(folder_target / "child");
  const fs::path tmp = temp.path() / "folder.tmp";
  auto no_rename = write_file_atomically(folder_target, tmp, "new", 0600);
  ASSERT_FALSE(no_rename);
  EXPECT_TRUE(fs::is_directory(folder_target / "child"));
  EXPECT_EQ(read_file(tmp), "new");
}

TEST(ReplaceFile, MovesOverAnExistingFile) {
  TempDir temp;
  write_file(temp.path() / "a", "A");
  write_file(temp.path() / "b", "B");
  ASSERT_TRUE(sync_file(temp.path() / "a"));
  ASSERT_TRUE(replace_file(temp.path() / "a", temp.path() / "b"));
  EXPECT_EQ(read_file(temp.path() / "b"), "A");
  EXPECT_FALSE(fs::exists(temp.path() / "a"));
  // The first move took "a" away, so repeating it has no source and must fail.
  EXPECT_FALSE(replace_file(temp.path() / "a", temp.path() / "b"));
  EXPECT_FALSE(sync_directory(temp.path() / "missing"));
}

}  // namespace
}  // namespace lumetra::platform
