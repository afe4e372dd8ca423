#include "platform/open_in_explorer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace lumetra::testing {
namespace {

namespace fs = std::filesystem;

// Puts `dir` alone on PATH for the test's lifetime.
class ScopedPath {
 public:
  explicit ScopedPath(const fs::path& dir) {
    const char* path = std::getenv("PATH");
    previous_ = path ? path : "";
    setenv("PATH", dir.c_str(), 1);
  }
  ~ScopedPath() { setenv("PATH", previous_.c_str(), 1); }

 private:
  std::string previous_;
};

template <class Predicate>
bool eventually(Predicate done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The state letter of a process in /proc ('Z' for a zombie), or 0 when it is gone.
char process_state(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

TEST(OpenInExplorer, StartsTheOpenerWithOneArgumentWithoutWaitingAndReapsIt) {
  TempDir dir;
  const fs::path log = dir.path() / "log";
  const fs::path release = dir.path() / "release";
  // Records its pid and each argument, then stays until released.
  write_file(dir.path() / "xdg-open",
             "#!/bin/sh\n{ echo $$; echo $#; printf '%s\\n' \"$1\"; } > '" + log.string() +
                 ".tmp'\nmv '" + log.string() + ".tmp' '" + log.string() + "'\nwhile [ ! -e '" +
                 release.string() + "' ]; do sleep 0.02; done\n");
  fs::permissions(dir.path() / "xdg-open", fs::perms::owner_all);
  // /bin for the stand-in's own sh, mv and sleep.
  ScopedPath path(fs::path(dir.path().string() + ":/usr/bin:/bin"));

  const std::string odd = "/videos/a b;$(touch x)'\"*.mp4";
  ASSERT_TRUE(platform::open_in_explorer(odd).has_value());
  ASSERT_TRUE(eventually([&] { return fs::exists(log); }));
  // The call came back while the opener still runs.
  const std::string recorded = read_file(log);
  const std::string pid = recorded.substr(0, recorded.find('\n'));
  EXPECT_EQ(recorded, pid + "\n1\n" + odd + "\n");
  EXPECT_NE(process_state(pid), 0);
  EXPECT_NE(process_state(pid), 'Z');

  write_file(release, "");
  EXPECT_TRUE(eventually([&] { return process_state(pid) == 0; }))
      << "the opener stayed behind in state " << process_state(pid);
}

TEST(OpenInExplorer, FailsWhenNoOpenerIsInstalled) {
  TempDir empty;
  ScopedPath path(empty.path());
  auto opened = platform::open_in_explorer("/videos/a.mp4");
  ASSERT_FALSE(opened.has_value());
  EXPECT_NE(opened.error().find("xdg-open"), std::string::npos);
}

}  // namespace
}  // namespace lumetra::testing
