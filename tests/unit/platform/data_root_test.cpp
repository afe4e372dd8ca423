/*
 * Checks how data_root_dir picks its folder from the environment, and that asking for it creates
 * nothing. Each table row sets or clears four variables through ScopedEnv, calls the function and
 * compares the path; the old values return before the next row.
 */
#include "platform/data_root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace lumetra::platform {
namespace {

namespace fs = std::filesystem;

// Sets or clears environment variables for one scope and restores them after.
class ScopedEnv {
 public:
  // The old value is copied before the change, because setenv may invalidate the pointer from
  // getenv. An unset variable is saved as nullopt, which differs from an empty one. Only the
  // name's pointer is kept, so it must outlive this object.
  void set(const char* name, std::optional<std::string> value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // Going backwards matters when one name was set twice: the value saved first, the original, is
    // restored last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first, it->second->c_str(), 1);
      } else {
        unsetenv(it->first);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

struct DataRootCase {
  const char* name;
  std::optional<std::string> program_data;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  std::optional<std::string> tmpdir;
  fs::path expected;
};

TEST(DataRoot, ChoosesBaseFolderInOrder) {
  const lumetra::testing::TempDir tmp;  // the temporary folder must exist to be taken
  const std::string t = tmp.path().string();
  // Most rows leave later choices set, which proves the precedence. An empty PROGRAMDATA still
  // wins, and joining an empty path with "Corvantis" gives just "Corvantis".
  const std::vector<DataRootCase> cases = {
      {"PROGRAMDATA wins", "/srv/pd", "/xdg", "/home/u", t, "/srv/pd/Corvantis"},
      {"empty PROGRAMDATA is relative", "", "/xdg", "/home/u", t, "Corvantis"},
      {"XDG data home", std::nullopt, "/xdg", "/home/u", t, "/xdg/Corvantis"},
      {"relative XDG ignored", std::nullopt, "rel", "/home/u", t, "/home/u/.local/share/Corvantis"},
      {"empty XDG ignored", std::nullopt, "", "/home/u", t, "/home/u/.local/share/Corvantis"},
      {"temporary folder last", std::nullopt, std::nullopt, std::nullopt, t,
       tmp.path() / "Corvantis"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env;
    env.set("PROGRAMDATA", c.program_data);
    env.set("XDG_DATA_HOME", c.xdg_data_home);
    env.set("HOME", c.home);
    env.set("TMPDIR", c.tmpdir);
    EXPECT_EQ(data_root_dir(), c.expected);
  }
}

TEST(DataRoot, CreatesNothing) {
  ScopedEnv env;
  // Read before PROGRAMDATA changes; remove_all then clears what an earlier run may have left,
  // which would fail the last check.
  const fs::path base = fs::temp_directory_path() / "lumetra-data-root-not-created";
  fs::remove_all(base);
  env.set("PROGRAMDATA", base.string());
  EXPECT_EQ(data_root_dir(), base / "Corvantis");
  EXPECT_FALSE(fs::exists(base));
}

}  // namespace
}  // namespace lumetra::platform
