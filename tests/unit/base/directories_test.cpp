#include "base/directories.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "support/temp_dir.h"

namespace lumetra::base {
namespace {

namespace fs = std::filesystem;

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(CreatePrivateDirectories, NewLevelsArePrivateAndExistingOnesUntouched) {
  lumetra::testing::TempDir temp;
  fs::permissions(temp.path(), fs::perms(0755));
  const fs::path deep = temp.path() / "Corvantis" / "config";

  ASSERT_TRUE(create_private_directories(deep));
  EXPECT_EQ(mode_of(temp.path() / "Corvantis"), 0700u);
  EXPECT_EQ(mode_of(deep), 0700u);
  EXPECT_EQ(mode_of(temp.path()), 0755u);
  // A second call over existing folders succeeds and changes nothing.
  ASSERT_TRUE(create_private_directories(deep / ""));
  EXPECT_EQ(mode_of(deep), 0700u);
}

TEST(CreatePrivateDirectories, FailsWhereAFileStandsInThePath) {
  lumetra::testing::TempDir temp;
  lumetra::testing::write_file(temp.path() / "logs", "not a folder");
  for (const fs::path& path : {temp.path() / "logs", temp.path() / "logs" / "deeper"}) {
    SCOPED_TRACE(path);
    auto created = create_private_directories(path);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().code.value(), ENOTDIR);
    EXPECT_NE(created.error().message.find("logs"), std::string::npos);
  }
}

TEST(CreatePrivateDirectories, EmptyPathDoesNothing) {
  EXPECT_TRUE(create_private_directories(fs::path()));
}

}  // namespace
}  // namespace lumetra::base
