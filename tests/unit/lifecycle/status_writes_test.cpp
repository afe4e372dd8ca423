// No source file outside the lifecycle module writes a session's or a merge
// job's status in SQL: the module's moves are the only way statuses change.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path SOURCE_ROOT = fs::path(LUMETRA_FIXTURES_DIR) / ".." / ".." / "src";

// Allowed to write statuses: the module, and the migration repair that
// upper-cases job statuses an old release stored in lower case.
const std::vector<fs::path> ALLOWED = {"application/lifecycle",
                                       "infrastructure/db/checksum_repair.cpp"};

// The statements in `source` that write `status` or `storage_status` of
// packing_sessions or processing_jobs: an insert into either table, or an
// update whose SET list names one of the columns. String literals that C++
// joins (only white space between them) are joined first, so that a
// statement split over lines is read whole.
std::vector<std::string> status_writes(const std::string& source) {
  const std::string joined = std::regex_replace(source, std::regex(R"("\s*")"), "");
  const auto flags = std::regex::icase | std::regex::ECMAScript;
  const std::regex insert(
      R"(\b(INSERT(\s+OR\s+\w+)?|REPLACE)\s+INTO\s+(packing_sessions|processing_jobs)\b)", flags);
  const std::regex update(
      R"(\bUPDATE(\s+OR\s+\w+)?\s+(packing_sessions|processing_jobs)\s+SET\s+([^"]*?)(\bWHERE\b|"|$))",
      flags);
  const std::regex status_column(R"((^|[\s,])(status|storage_status)\s*=)", flags);

  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(joined.begin(), joined.end(), insert);
       it != std::sregex_iterator(); ++it) {
    found.push_back(it->str());
  }
  for (auto it = std::sregex_iterator(joined.begin(), joined.end(), update);
       it != std::sregex_iterator(); ++it) {
    const std::string set_list = (*it)[3].str();
    if (std::regex_search(set_list, status_column)) found.push_back(it->str());
  }
  return found;
}

TEST(StatusWrites, TheScanFindsStatusWritesOnlyInSetListsAndInserts) {
  struct Case {
    std::string source;
    bool writes;
  };
  const std::vector<Case> cases = {
      {R"sql("UPDATE packing_sessions SET status = 'Interrupted' WHERE id = ?")sql", true},
      {"\"UPDATE processing_jobs SET attempts = 0, \"\n      \"status = ? WHERE id = ?\"", true},
      {R"sql("update packing_sessions set storage_status='Missing' where id = ?")sql", true},
      {R"sql("INSERT INTO processing_jobs (id, session_id) VALUES (?, ?)")sql", true},
      {R"sql("INSERT OR IGNORE INTO packing_sessions (id) VALUES (?)")sql", true},
      {R"sql("UPDATE packing_sessions SET error_code = ? WHERE status = 'Recording'")sql", false},
      {R"sql("UPDATE packing_sessions SET camera2_source_path = NULL, error_code = ? WHERE id = ?")sql",
       false},
      {R"sql("SELECT status FROM packing_sessions WHERE status = ?")sql", false},
      {R"sql("UPDATE employees SET status = 1")sql", false},
      {R"sql("INSERT INTO audit_events (status) VALUES (?)")sql", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!status_writes(c.source).empty(), c.writes) << c.source;
  }
}

TEST(StatusWrites, OnlyTheLifecycleModuleWritesAStatus) {
  ASSERT_TRUE(fs::is_directory(SOURCE_ROOT)) << SOURCE_ROOT;
  std::size_t scanned = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(SOURCE_ROOT)) {
    const fs::path& path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) {
      continue;
    }
    const fs::path relative = path.lexically_relative(SOURCE_ROOT);
    bool allowed = false;
    for (const fs::path& prefix : ALLOWED) {
      auto mismatch = std::mismatch(prefix.begin(), prefix.end(), relative.begin(), relative.end());
      allowed = allowed || mismatch.first == prefix.end();
    }
    if (allowed) continue;
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    ++scanned;
    for (const std::string& write : status_writes(text.str())) {
      ADD_FAILURE() << relative.string() << " writes a status: " << write;
    }
  }
  EXPECT_GT(scanned, 100u);
}

}  // namespace
