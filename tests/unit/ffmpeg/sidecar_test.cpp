/*
 * Lays out small folder trees in a temporary directory and checks which path resolve_sidecar picks
 * for a tool. Shipped copies in the resource folder or beside the running program come before
 * those on PATH. The program path and PATH are handed in through SidecarSearch, so the tools
 * installed on the machine do not decide the result.
 */
#include "infrastructure/ffmpeg/sidecar.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using lumetra::ffmpeg::resolve_sidecar;
using lumetra::ffmpeg::SidecarSearch;

constexpr const char* TRIPLE_NAME = "ffmpeg-x86_64-unknown-linux-gnu";

// The permissions are replaced, not added to: the file ends up as either 0700 or 0400.
void make_program(const fs::path& path, bool executable = true) {
  lumetra::testing::write_file(path, "#!/bin/sh\n");
  fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read);
}

struct LookupCase {
  const char* name;
  std::vector<std::string> programs;      // relative to the temporary folder
  std::vector<std::string> folders;       // entries that are folders, not files
  std::vector<std::string> plain_files;   // regular files without execute permission
  const char* resource;                   // the resource folder, relative
  std::optional<std::string> executable;  // the running program, relative
  // Entries are separated by colons as in PATH; the test puts the temporary folder in front of
  // each.
  std::string path_variable;              // folders relative to the temporary folder
  std::string expected;                   // relative to the temporary folder
};

// A candidate counts only if it is an executable file, so folders and plain files of the right
// name are skipped. When nothing fits, as with a plain file in opt/bin and a folder in usr/bin,
// the first candidate is returned although it does not exist.
TEST(ResolveSidecar, CandidateOrder) {
  const std::string t = TRIPLE_NAME;
  const LookupCase cases[] = {
      {"binaries triple name wins over the plain name",
       {"res/binaries/" + t, "res/ffmpeg"},
       {},
       {},
       "res",
       "app/lumetra",
       "",
       "res/binaries/" + t},
      {"plain name beside the running program",
       {"app/ffmpeg"},
       {},
       {},
       "res",
       "app/lumetra",
       "",
       "app/ffmpeg"},
      {"folder with the tool's name is passed over",
       {"app/" + t},
       {"res/ffmpeg"},
       {},
       "res",
       "app/lumetra",
       "",
       "app/" + t},
      {"resource folder is the program's folder: the triple name is found as candidate 2",
       {"app/" + t},
       {},
       {},
       "app",
       "app/lumetra",
       "",
       "app/" + t},
      {"plain name before triple name beside the program",
       {"app/" + t, "app/ffmpeg"},
       {},
       {},
       "res",
       "app/lumetra",
       "",
       "app/ffmpeg"},
      {"shipped copy wins over the one on PATH",
       {"res/ffmpeg", "usr/bin/ffmpeg"},
       {},
       {},
       "res",
       "app/lumetra",
       "usr/bin",
       "res/ffmpeg"},
      {"then the first executable on PATH",
       {"usr/local/bin/ffmpeg", "usr/bin/ffmpeg"},
       {},
       {"opt/bin/ffmpeg"},
       "res",
       "app/lumetra",
       "opt/bin:usr/local/bin:usr/bin",
       "usr/local/bin/ffmpeg"},
      {"nothing anywhere: the first candidate",
       {},
       {"usr/bin/ffmpeg"},
       {"opt/bin/ffmpeg"},
       "res",
       "app/lumetra",
       "opt/bin:usr/bin",
       "res/binaries/" + t},
      {"program path unknown: three candidates, then PATH",
       {"app/ffmpeg", "usr/bin/ffmpeg"},
       {},
       {},
       "res",
       std::nullopt,
       "usr/bin",
       "usr/bin/ffmpeg"},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a new folder, otherwise programs left by an earlier case could be found by a
    // later one.
    lumetra::testing::TempDir dir;
    const fs::path root = dir.path();
    for (const auto& p : c.programs) make_program(root / p);
    for (const auto& p : c.plain_files) make_program(root / p, false);
    for (const auto& f : c.folders) fs::create_directories(root / f);
    SidecarSearch search;
    // Left unset when the case has no program path, which removes the candidates beside the
    // program from the search.
    if (c.executable) search.executable = root / *c.executable;
    std::string path_variable;
    // Turns "opt/bin:usr/bin" into "<root>/opt/bin:<root>/usr/bin". The last entry has no colon
    // after it, so its end is set to the text's size and the next start lies past it, which ends
    // the loop. An empty text never enters the loop and gives an empty PATH.
    for (size_t start = 0; start < c.path_variable.size();) {
      size_t end = c.path_variable.find(':', start);
      if (end == std::string::npos) end = c.path_variable.size();
      if (!path_variable.empty()) path_variable += ':';
      path_variable += (root / c.path_variable.substr(start, end - start)).string();
      start = end + 1;
    }
    search.path_variable = path_variable;
    EXPECT_EQ(resolve_sidecar(root / c.resource, "ffmpeg", search), root / c.expected);
  }
}

// The dangling link has the name that would otherwise win, so the search must test the link's
// target and not just that an entry exists. The path returned is that of the working link, not of
// the file it points to.
TEST(ResolveSidecar, LinksAreFollowedAndDanglingOnesPassedOver) {
  lumetra::testing::TempDir dir;
  const fs::path res = dir.path() / "res";
  make_program(dir.path() / "real-ffprobe");
  fs::create_directories(res / "binaries");
  fs::create_symlink(dir.path() / "gone", res / "binaries" / "ffprobe-x86_64-unknown-linux-gnu");
  fs::create_symlink(dir.path() / "real-ffprobe", res / "ffprobe");
  // No program path and an empty PATH leave the resource folder as the only place to look.
  SidecarSearch search{std::nullopt, ""};
  EXPECT_EQ(resolve_sidecar(res, "ffprobe", search), res / "ffprobe");
}

}  // namespace
