/*
 * Writes small byte strings to a temporary directory and reads them back through read_order_file,
 * checking how CSV text becomes an OrderSheet. The first record gives the headers and later ones
 * the rows, with a count of those that could not be read. Failures come back as an error text in
 * the std::expected, so a test checks for a value before it looks at the rows.
 */
#include <gtest/gtest.h>

#include "application/orders/file.h"
#include "support/temp_dir.h"

namespace lumetra::application {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class CsvFiles : public ::testing::Test {
 protected:
  std::expected<OrderSheet, std::string> read(const std::string& bytes,
                                              const std::string& name = "orders.csv") {
    auto path = dir_.path() / name;
    testing::write_file(path, bytes);
    return read_order_file(path);
  }
  testing::TempDir dir_;
};

TEST_F(CsvFiles, QuotingAndLineEnds) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> headers;
    Rows rows;
  };
  // A line with nothing on it is skipped, but a lone comma gives two empty fields and a lone pair
  // of quotes gives one.
  const Case cases[] = {
      {"LF", "a,b\n1,2\n", {"a", "b"}, {{"1", "2"}}},
      {"CRLF without a final line end", "a,b\r\n1,2", {"a", "b"}, {{"1", "2"}}},
      {"CR alone", "a,b\r1,2\r", {"a", "b"}, {{"1", "2"}}},
      {"byte-order mark", "\xEF\xBB\xBFMã vận đơn\nSPX1\n", {"Mã vận đơn"}, {{"SPX1"}}},
      {"quoted comma, line breaks and doubled quotes",
       "a,b\n\"x, y\",\"line1\r\nline2\"\n\"say \"\"hi\"\"\",\"\"\n",
       {"a", "b"},
       {{"x, y", "line1\r\nline2"}, {"say \"hi\"", ""}}},
      {"empty lines give no record, empty fields do",
       "a,b\n\n\r\n1,2\n,\n\"\"\n",
       {"a", "b"},
       {{"1", "2"}, {"", ""}, {""}}},
      {"fields are not trimmed; records differ in length",
       "a,b\n 1 ,2,3\n4\n",
       {"a", "b"},
       {{" 1 ", "2", "3"}, {"4"}}},
      {"text after a closing quote stays in the field", "a\n\"x\"y\n", {"a"}, {{"xy"}}},
      {"a tab is no delimiter", "a\tb\n1\t2\n", {"a\tb"}, {{"1\t2"}}},
      {"only blank lines", "\n\r\n\n", {}, {}},
      {"empty file", "", {}, {}},
  };
  for (const auto& c : cases) {
    auto sheet = read(c.bytes);
    // The streamed message is evaluated only when the assertion fails, which matters because
    // error() may not be called on a result that holds a value.
    ASSERT_TRUE(sheet.has_value()) << c.name << ": " << sheet.error();
    EXPECT_EQ(sheet->headers, c.headers) << c.name;
    EXPECT_EQ(sheet->rows, c.rows) << c.name;
  }
}

TEST_F(CsvFiles, AnInvalidHeaderFailsAnInvalidRowIsCounted) {
  // 0xE3 opens a three-byte UTF-8 sequence, but a space follows it, so the header is not valid
  // UTF-8 and the whole file is refused.
  auto bad_header = read("M\xE3 v\xE2n\nSPX1\n");
  ASSERT_FALSE(bad_header.has_value());
  EXPECT_FALSE(bad_header.error().empty());

  // A legacy code page row between two good rows.
  auto sheet = read("Mã vận đơn,Tên\nSPX1,A\nSPX2,\xC1o\nSPX3,C\n");
  ASSERT_TRUE(sheet.has_value()) << sheet.error();
  EXPECT_EQ(sheet->rows, (Rows{{"SPX1", "A"}, {"SPX3", "C"}}));
  EXPECT_EQ(sheet->unreadable_rows, 1u);
}

TEST_F(CsvFiles, ExtensionsChooseTheReader) {
  const std::string csv = "Mã vận đơn\nSPX1\n";
  for (const char* name : {"ORDERS.CSV", "Orders.Txt", "orders.txt"}) {
    auto sheet = read(csv, name);
    ASSERT_TRUE(sheet.has_value()) << name << ": " << sheet.error();
    EXPECT_EQ(sheet->rows, (Rows{{"SPX1"}})) << name;
  }
  // The content is the same valid CSV, so the name alone causes the refusal. For std::filesystem,
  // ".csv" is a file name without an extension.
  for (const char* name :
       {"orders.ods", "orders.json", "orders", ".csv", "orders.pdf", "orders.csv\xFF"}) {
    auto sheet = read(csv, name);
    ASSERT_FALSE(sheet.has_value()) << name;
    EXPECT_EQ(sheet.error(), "chỉ hỗ trợ file .csv, .xlsx hoặc .xls") << name;
  }
}

TEST_F(CsvFiles, AMissingFileIsAClearError) {
  // The extension is a supported one, so the failure comes from opening the file.
  auto sheet = read_order_file(dir_.path() / "missing.csv");
  ASSERT_FALSE(sheet.has_value());
  EXPECT_NE(sheet.error().find("không mở được file"), std::string::npos) << sheet.error();
}

}  // namespace
}  // namespace lumetra::application
