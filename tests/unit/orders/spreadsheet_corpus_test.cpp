#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "application/orders/file.h"

// Real workbooks written by many programs (the shared corpus beside the
// project): every one is read into rows, or refused with the reason that
// names its real cause, never a crash or a misleading reason.

namespace lumetra::application {
namespace {

namespace fs = std::filesystem;

class CountingSink : public sheets::SheetSink {
 public:
  void on_row(std::uint64_t, std::span<const sheets::SheetCell> cells) override {
    ++rows;
    this->cells += cells.size();
  }
  std::uint64_t rows = 0;
  std::uint64_t cells = 0;
};

fs::path corpus_dir() {
  return fs::path(LUMETRA_FIXTURES_DIR) / ".." / ".." / ".." / "shared" / "corpus" / "spreadsheets";
}

// What each refused file is refused for; every other file must be read.
enum class Cause { Read, Encrypted, Excel95, EarlyExcel };

// The workbooks in older formats, by their path in the corpus; their first
// records say which format they are in.
const std::pair<const char*, Cause> OLD_FORMATS[] = {
    {"artifacts/quattro/write_57.xls", Cause::Excel95},
    {"crlf/CRLFR9_4.XLS", Cause::EarlyExcel},
    {"crlf/CRLFR9_5.XLS", Cause::Excel95},
    {"crlf/CRLFX5_2.XLS", Cause::EarlyExcel},
    {"crlf/CRLFX5_3.XLS", Cause::EarlyExcel},
    {"crlf/CRLFX5_4.XLS", Cause::EarlyExcel},
    {"crlf/CRLFX5_5.XLS", Cause::Excel95},
    {"crlf/crlf5.xls", Cause::Excel95},
    {"sheet_visibility5.xls", Cause::Excel95},
};

Cause expected_cause(const fs::path& relative) {
  std::string name = relative.filename().string();
  if (name.find("password") != std::string::npos) return Cause::Encrypted;
  if (relative.begin()->string() == "biff5" || name.find(".biff5.") != std::string::npos) {
    return Cause::Excel95;
  }
  for (const auto& [path, cause] : OLD_FORMATS) {
    if (relative == path) return cause;
  }
  return Cause::Read;
}

TEST(SpreadsheetCorpus, EveryWorkbookIsReadOrRefusedForItsRealCause) {
  fs::path dir = corpus_dir();
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string extension = entry.path().extension().string();
    std::ranges::transform(extension, extension.begin(), [](char c) { return std::tolower(c); });
    if (entry.is_regular_file() && (extension == ".xls" || extension == ".xlsx" ||
                                    extension == ".xlsm" || extension == ".xlsb")) {
      files.push_back(entry.path());
    }
  }
  std::ranges::sort(files);
  ASSERT_GT(files.size(), 300u);

  std::size_t read = 0;
  for (const auto& file : files) {
    fs::path relative = file.lexically_relative(dir);
    SCOPED_TRACE(relative.string());
    CountingSink sink;
    auto outcome = read_order_rows(file, sink);
    switch (expected_cause(relative)) {
      case Cause::Read:
        EXPECT_TRUE(outcome.has_value()) << outcome.error();
        read += outcome.has_value();
        break;
      case Cause::Encrypted:
        ASSERT_FALSE(outcome.has_value());
        EXPECT_NE(outcome.error().find("mật khẩu"), std::string::npos) << outcome.error();
        break;
      case Cause::Excel95:
        ASSERT_FALSE(outcome.has_value());
        EXPECT_NE(outcome.error().find("Excel 5.0/95"), std::string::npos) << outcome.error();
        break;
      case Cause::EarlyExcel:
        ASSERT_FALSE(outcome.has_value());
        EXPECT_NE(outcome.error().find("Excel 2.x-4.x"), std::string::npos) << outcome.error();
        break;
    }
  }
  EXPECT_GT(read, 290u);
}

}  // namespace
}  // namespace lumetra::application
