/*
 * Checks how a candidate path is resolved against a storage root, and how two paths are compared
 * for containment. The resolving tests build a real directory tree with symbolic links for each
 * test, because the outcome depends on what exists on disk and where links lead. A table of root
 * and candidate pairs then goes through resolve_inside_root, which gives either the link-free path
 * or OutsideRoot. Paths in that table are relative to the tree's base and are joined to it just
 * before the call. The is_within cases create nothing on disk and compare path text alone.
 */
#include "platform/storage_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/temp_dir.h"

namespace lumetra::platform {
namespace {

namespace fs = std::filesystem;

// A real tree: temp/ with abc/ inside, videos/ and videos2/ beside it, a link
// inside temp pointing outside it, one pointing inside it, and a dangling one
// whose target (outside temp) does not exist yet.
class ResolveInsideRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    // The base must be free of links itself: results come back with links resolved and are
    // compared with paths built from base_. If the system's temporary folder were reached through
    // a link, correct results would differ from the expected ones.
    base_ = fs::canonical(dir_.path());
    fs::create_directories(base_ / "temp" / "abc");
    fs::create_directories(base_ / "videos");
    fs::create_directories(base_ / "videos2");
    // A real folder whose name begins with the root's name, so temp2/x is refused for lying
    // elsewhere and not because its parent is missing.
    fs::create_directories(base_ / "temp2");
    fs::create_directory_symlink(base_ / "videos", base_ / "temp" / "out_link");
    fs::create_directory_symlink(base_ / "temp" / "abc", base_ / "temp" / "in_link");
    fs::create_directory_symlink(base_ / "temp", base_ / "temp_link");
    // Creating the link does not need its target. A plain existence check follows the link and
    // finds nothing, so this entry can look like an ordinary missing file although a write would
    // land in videos.
    fs::create_symlink(base_ / "videos" / "new.mp4", base_ / "temp" / "dangling_out");
    lumetra::testing::write_file(base_ / "temp" / "abc" / "cam1.mkv", "x");
  }
  lumetra::testing::TempDir dir_;
  fs::path base_;
};

struct Case {
  const char* name;
  fs::path root;                   // relative to the tree's base
  fs::path candidate;              // relative to the tree's base unless absolute
  std::optional<fs::path> result;  // relative to the tree's base; none = OutsideRoot
};

// Missing parts are kept as text, while existing parts have their links followed. For
// temp/missing/../x the ".." cancels "missing" and leaves temp/x; one more ".." would leave temp
// and is refused.
TEST_F(ResolveInsideRoot, Table) {
  const std::vector<Case> cases = {
      {"missing file under existing folder", "temp", "temp/abc/cam2.mkv", "temp/abc/cam2.mkv"},
      {"existing file", "temp", "temp/abc/cam1.mkv", "temp/abc/cam1.mkv"},
      {"several missing levels", "temp", "temp/new/deeper/x.mkv", "temp/new/deeper/x.mkv"},
      {"candidate equal to root", "temp", "temp", "temp"},
      {"trailing separator on root", "temp/", "temp/abc", "temp/abc"},
      {"dot components skipped", "temp", "temp/./abc/./x", "temp/abc/x"},
      {"dot-dot inside missing part stays inside", "temp", "temp/missing/../x", "temp/x"},
      {"dot-dot out to sibling", "temp", "temp/../videos/x.mp4", std::nullopt},
      {"dot-dot out through missing part", "temp", "temp/missing/../../x", std::nullopt},
      {"sibling with longer name", "videos", "videos2/x.mp4", std::nullopt},
      {"sibling with longer name, root side", "temp", "temp2/x", std::nullopt},
      {"link inside root pointing outside", "temp", "temp/out_link/x.mp4", std::nullopt},
      {"link inside root pointing inside", "temp", "temp/in_link/x", "temp/abc/x"},
      // Writing to a dangling link creates its target, wherever that lies.
      {"dangling link inside root pointing outside", "temp", "temp/dangling_out", std::nullopt},
      {"dangling link as a folder", "temp", "temp/dangling_out/x", std::nullopt},
      // ".." in the missing part may lead back into an existing link.
      {"dot-dot through missing part into a link pointing outside", "temp",
       "temp/missing/../out_link/x.mp4", std::nullopt},
      {"dot-dot through missing part into a link pointing inside", "temp",
       "temp/missing/../in_link/x", "temp/abc/x"},
      {"root given through a link", "temp_link", "temp/abc/x", "temp/abc/x"},
      {"candidate given through a link", "temp", "temp_link/abc/x", "temp/abc/x"},
      {"missing root", "nowhere", "nowhere/x", std::nullopt},
      {"empty root", "", "temp/x", std::nullopt},
      {"candidate outside entirely", "temp", "/etc/passwd", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Joining an empty path to base_ would give the base folder, which does contain temp/x, so the
    // empty root has to be passed on as it is.
    const fs::path root = c.root.empty() ? fs::path() : base_ / c.root;
    const fs::path candidate = c.candidate.is_absolute() ? c.candidate : base_ / c.candidate;
    auto resolved = resolve_inside_root(root, candidate);
    if (c.result) {
      ASSERT_TRUE(resolved);
      EXPECT_EQ(*resolved, base_ / *c.result);
    } else {
      // The streamed value is evaluated when the assertion fails, which is when resolved holds a
      // path, so the dereference is valid there.
      ASSERT_FALSE(resolved) << *resolved;
      EXPECT_EQ(resolved.error(), StoragePathError::OutsideRoot);
    }
  }
}

TEST_F(ResolveInsideRoot, RelativeCandidateWithoutExistingAncestorFails) {
  // No leading part of this relative path exists in the working directory, so there is no real
  // folder to resolve it from.
  EXPECT_FALSE(resolve_inside_root(base_ / "temp", "no-such-folder-here/x"));
}

TEST_F(ResolveInsideRoot, DotDotAboveTheTopOfTheVolumeFails) {
  // One missing level followed by three ".." climbs two levels past the top. This must fail even
  // though the root "/" contains every absolute path; with a single ".." the missing level is just
  // cancelled and /x remains.
  EXPECT_FALSE(resolve_inside_root("/", "/no-such-folder-here/../../../x"));
  auto top = resolve_inside_root("/", "/no-such-folder-here/../x");
  ASSERT_TRUE(top);
  EXPECT_EQ(*top, fs::path("/x"));
}

// A character prefix is not enough: /data/videos2/a starts with the text /data/videos, but its
// second component differs. A path counts as within itself, and a trailing separator on the root
// changes nothing.
TEST(IsWithin, ComparesWholeComponents) {
  const struct {
    const char* path;
    const char* root;
    bool within;
  } cases[] = {
      {"/data/videos", "/data/videos", true},
      {"/data/videos/a/b.mp4", "/data/videos", true},
      {"/data/videos/a", "/data/videos/", true},
      {"/data/videos2/a", "/data/videos", false},
      {"/data/vid", "/data/videos", false},
      {"/data", "/data/videos", false},
      {"/anything", "/", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_within(c.path, c.root), c.within) << c.path << " in " << c.root;
  }
}

TEST(StoragePathError, HasItsFixedMessage) {
  EXPECT_EQ(message(StoragePathError::OutsideRoot), "path is outside storage root");
}

}  // namespace
}  // namespace lumetra::platform
