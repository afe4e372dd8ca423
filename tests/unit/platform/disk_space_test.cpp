/*
 * Queries free space for a real folder and for paths that can't be queried, expecting a positive
 * byte count or one fixed error text.
 */
#include "platform/disk_space.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace lumetra::platform {
namespace {

namespace fs = std::filesystem;

TEST(QueryFreeDiskSpace, ReportsBytesOfAnExistingFolder) {
  lumetra::testing::TempDir temp;
  auto free_bytes = query_free_disk_space(temp.path());
  ASSERT_TRUE(free_bytes) << free_bytes.error();
  EXPECT_GT(*free_bytes, 0u);
}

TEST(QueryFreeDiskSpace, FailsWithOneTextForEveryCause) {
  lumetra::testing::TempDir temp;
  lumetra::testing::write_file(temp.path() / "file", "x");
  // A missing entry, a path below a regular file and an empty path fail for different reasons, yet
  // callers get the same text.
  for (const fs::path& path :
       {temp.path() / "missing", temp.path() / "file" / "below", fs::path()}) {
    SCOPED_TRACE(path);
    auto free_bytes = query_free_disk_space(path);
    ASSERT_FALSE(free_bytes);
    EXPECT_EQ(free_bytes.error(), "could not read free disk space");
  }
}

}  // namespace
}  // namespace lumetra::platform
