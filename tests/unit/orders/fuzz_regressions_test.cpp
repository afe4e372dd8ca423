#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "application/orders/columns.h"
#include "application/orders/file.h"
#include "support/temp_dir.h"

// Inputs that once crashed a fuzz target (tests/fixtures/fuzz/<target>) are
// read again on every run: each must give rows or a refusal, nothing worse.
// Run under the sanitizer preset, a memory fault among them fails the test.

namespace lumetra::application {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> files_of(const std::string& target) {
  std::vector<fs::path> files;
  fs::path dir = fs::path(LUMETRA_FIXTURES_DIR) / "fuzz" / target;
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  return files;
}

TEST(FuzzRegressions, EveryOnceCrashingOrderFileIsReadOrRefused) {
  testing::TempDir dir;
  for (const char* target : {"csv", "xlsx", "xlsb", "xls"}) {
    for (const auto& file : files_of(target)) {
      SCOPED_TRACE(file.string());
      // The reader is chosen by the extension, as the fuzz target named it.
      fs::path input = dir.path() / (std::string("input.") + target);
      fs::copy_file(file, input, fs::copy_options::overwrite_existing);
      OrderMapper mapper;
      auto read = read_order_rows(input, mapper);
      if (read) {
        auto parsed = std::move(mapper).finish();
        (void)parsed;
      } else {
        EXPECT_FALSE(read.error().empty());
      }
    }
  }
}

}  // namespace
}  // namespace lumetra::application
