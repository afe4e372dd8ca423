/*
 * Writes sheets to disk in each supported format and reads them back, to show that the format
 * makes no difference to the headers and rows. Tests describe a TestSheet, the fixture's write()
 * turns it into a file, and read_order_file returns the grid; packages put together from raw XML
 * cover what those writers don't produce. Sheets too large for a grid go through map_streamed,
 * where rows pass straight into an OrderMapper. All files of a test lie in the fixture's temporary
 * directory.
 */
#include <gtest/gtest.h>

#include <charconv>

#include "application/orders/columns.h"
#include "application/orders/file.h"
#include "infrastructure/sheets/cell_text.h"
#include "support/order_files.h"
#include "support/temp_dir.h"

namespace lumetra::application {
namespace {

using testing::TestCell;
using testing::TestSheet;
using Rows = std::vector<std::vector<std::string>>;

enum class Format { Csv, Xlsx, Xlsm, Xlsb, Xls };

// The name matters as much as the format, because the reader is given only the path and its
// extension takes part in choosing how the file is read.
struct FormatCase {
  const char* name;
  Format format;
};

const FormatCase ALL_FORMATS[] = {{"orders.csv", Format::Csv},
                                  {"orders.xlsx", Format::Xlsx},
                                  {"orders.xlsm", Format::Xlsm},
                                  {"orders.xlsb", Format::Xlsb},
                                  {"orders.xls", Format::Xls}};

class WorkbookFiles : public ::testing::Test {
 protected:
  // Name and format are separate arguments so that a test can store one format under the extension
  // of another.
  std::filesystem::path write(const std::string& name, Format format, const TestSheet& sheet) {
    auto path = dir_.path() / name;
    switch (format) {
      // CSV has no cell types, so every cell is turned into text before it is written. The sheet's
      // first_row and first_column play no part here.
      case Format::Csv: {
        Rows rows;
        for (const auto& row : sheet.rows) {
          auto& texts = rows.emplace_back();
          for (const auto& cell : row) texts.push_back(csv_text(cell));
        }
        testing::write_csv(path, rows);
        break;
      }
      case Format::Xlsx:
        testing::write_xlsx(path, sheet);
        break;
      case Format::Xlsm:
        // The same writer as for Xlsx; only the third argument sets the two apart.
        testing::write_xlsx(path, sheet, true);
        break;
      case Format::Xlsb:
        testing::write_xlsb(path, sheet);
        break;
      case Format::Xls:
        testing::write_xls(path, sheet);
        break;
    }
    return path;
  }
  static std::string csv_text(const TestCell& cell) {
    switch (cell.kind) {
      case TestCell::Kind::Text:
        return cell.text;
      case TestCell::Kind::Number:
      case TestCell::Kind::Date: {
        // Fixed notation without a precision gives the shortest digits that read back to the same
        // number, never an exponent: 2 gives "2" and 0.5 gives "0.5". The result must fit 64
        // characters; 123456789012 takes 12.
        char buffer[64];
        auto result =
            std::to_chars(buffer, buffer + sizeof buffer, cell.number, std::chars_format::fixed);
        return std::string(buffer, result.ptr);
      }
      case TestCell::Kind::Boolean:
        return cell.boolean ? "true" : "false";
      case TestCell::Kind::Error:
        return std::string(sheets::error_code_text(cell.error));
      default:
        // Any other kind gives an empty text instead of being left out, so the cells after it keep
        // their columns.
        return "";
    }
  }
  testing::TempDir dir_;
};

// A marketplace export as each format holds it: a 12-digit tracking number
// stored as a number, quantities as numbers, a date, a blank row in the
// middle, a trailing blank cell inside the used range, a boolean and an error.
TestSheet marketplace_sheet() {
  // In the rows below, {} as a row is a blank line and {} as a cell is an empty cell. "SPX2" and
  // "spx2" stay as written, since reading a file doesn't normalise codes.
  auto t = TestCell::of;
  auto n = TestCell::num;
  return TestSheet{
      .rows =
          {
              {t("Mã vận đơn"), t("Mã đơn hàng"), t("Tên sản phẩm"), t("Số lượng"), t("Ngày")},
              {n(123456789012), t("DH01"), t("Áo thun"), n(2), TestCell::date(45292)},
              {t("SPX2"), t("DH02"), t("Quần \"jean\", xanh"), n(0.5), TestCell::date(45293)},
              {},
              {t("spx2"), t(""), t("Mũ"), n(1500000), {}},
              {TestCell::err(0x2A), TestCell::flag(true), t("Nón"), TestCell::flag(false), {}},
          },
  };
}

TEST_F(WorkbookFiles, TheSameSheetGivesTheSameOrderSheetInEveryFormat) {
  const std::vector<std::string> headers = {"Mã vận đơn", "Mã đơn hàng", "Tên sản phẩm", "Số lượng",
                                            "Ngày"};
  // Dates come back as their serial numbers and whole numbers without a fraction. The blank row is
  // kept, filled up to the five columns of the sheet, and so is the empty last cell of a shorter
  // row.
  const Rows rows = {
      {"123456789012", "DH01", "Áo thun", "2", "45292"},
      {"SPX2", "DH02", "Quần \"jean\", xanh", "0.5", "45293"},
      {"", "", "", "", ""},
      {"spx2", "", "Mũ", "1500000", ""},
      {"#N/A", "true", "Nón", "false", ""},
  };
  for (const auto& format : ALL_FORMATS) {
    TestSheet sheet = marketplace_sheet();
    if (format.format == Format::Csv) {
      // Index 3 is the blank row, counting the header as 0. Five empty cells give it the same
      // width as the other lines.
      sheet.rows[3] = std::vector<TestCell>(5);  // a line of commas
    } else {
      // The used range starts at C3 in a workbook: rows above and columns left are not read.
      sheet.first_row = 2;
      // Both positions count from 0, so 2 and 2 stand for row 3 and column C.
      sheet.first_column = 2;
    }
    auto read = read_order_file(write(format.name, format.format, sheet));
    ASSERT_TRUE(read.has_value()) << format.name << ": " << read.error();
    EXPECT_EQ(read->headers, headers) << format.name;
    EXPECT_EQ(read->rows, rows) << format.name;
  }
}

TEST_F(WorkbookFiles, CellTextOfEachKind) {
  const TestSheet sheet{.rows = {
                            {TestCell::of("Mã vận đơn"), TestCell::of("x")},
                            {TestCell::num(123456789012), TestCell::num(2.0)},
                            {TestCell::num(0.5), TestCell::date(45292)},
                            {TestCell::flag(true), TestCell::flag(false)},
                            {TestCell::num(-1.25), TestCell::num(1e20)},
                        }};
  // 1e20 has to be written out with its 21 digits, and 2.0 must lose its fraction, or a long
  // tracking number stored as a number would come back in a form that no longer matches its code.
  const Rows rows = {{"123456789012", "2"},
                     {"0.5", "45292"},
                     {"true", "false"},
                     {"-1.25", "100000000000000000000"}};
  for (const auto& format :
       {FormatCase{"kinds.xlsx", Format::Xlsx}, FormatCase{"kinds.xlsb", Format::Xlsb}}) {
    auto read = read_order_file(write(format.name, format.format, sheet));
    ASSERT_TRUE(read.has_value()) << format.name << ": " << read.error();
    EXPECT_EQ(read->rows, rows) << format.name;
  }
}

TEST_F(WorkbookFiles, ErrorCellsReadAsTheSpreadsheetShowsThem) {
  const std::vector<std::string> errors = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                           "#NAME?", "#NUM!",   "#N/A",    "#DATA!"};
  TestSheet binary{.rows = {{TestCell::of("Mã vận đơn")}, {}}};
  // The codes stand in the same order as the texts in errors, which is how each is checked: 0x2A
  // is the seventh and must read as "#N/A". The header has one cell and this row eight, and all
  // eight must come back.
  for (std::uint8_t code : {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A, 0x2B}) {
    binary.rows[1].push_back(TestCell::err(code));
  }
  auto xlsb = read_order_file(write("errors.xlsb", Format::Xlsb, binary));
  ASSERT_TRUE(xlsb.has_value()) << xlsb.error();
  EXPECT_EQ(xlsb->rows, Rows{errors});

  std::string cells;
  // XLSX stores an error as its text. Only the last one differs from what is expected:
  // "#GETTING_DATA" has to read as "#DATA!", the same as code 0x2B in the binary file.
  const char* stored[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                          "#NAME?", "#NUM!",   "#N/A",    "#GETTING_DATA"};
  for (const char* text : stored) cells += std::string("<c t=\"e\"><v>") + text + "</v></c>";
  auto path = dir_.path() / "errors.xlsx";
  testing::write_package(
      path, testing::xlsx_parts("<row r=\"1\"><c t=\"inlineStr\"><is><t>Mã vận đơn</t></is></c>"
                                "</row><row r=\"2\">" +
                                cells + "</row>"));
  auto xlsx = read_order_file(path);
  ASSERT_TRUE(xlsx.has_value()) << xlsx.error();
  EXPECT_EQ(xlsx->rows, Rows{errors});
}

TEST_F(WorkbookFiles, PackageDetailsOfOtherWriters) {
  // Namespace prefixes, cells without positions, rich and phonetic text, a
  // formula's cached value, cells out of column order.
  auto path = dir_.path() / "other.xlsx";
  // The first row says it is row 2, and its cells carry no position, so they fall into A and B in
  // turn. The next row has no number and follows as row 3, where B3 is stored before A3 yet must
  // read back after it. The header is joined from two runs of text, without the phonetic part.
  auto parts = testing::xlsx_parts(
      "<x:row r=\"2\"><x:c t=\"s\"><x:v>0</x:v></x:c><x:c t=\"s\"><x:v>1</x:v></x:c></x:row>"
      "<x:row><x:c r=\"B3\"><x:f>1+1</x:f><x:v>2</x:v></x:c><x:c r=\"A3\" t=\"str\"><x:v>SPX1</x:v>"
      "</x:c></x:row>",
      "<si><r><t>Mã vận </t></r><r><t>đơn</t></r><rPh><t>ignored</t></rPh></si><si><t>SL</t></si>");
  for (auto& [name, bytes] : parts) {
    if (name == "xl/worksheets/sheet1.xml") {
      // Everything before the first row is replaced by an opening with the x prefix, and the next
      // statement does the same for the closing tags. Only this part changes, so prefixed and
      // plain XML must be read side by side in one package.
      bytes =
          R"(<?xml version="1.0"?><x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)" +
          bytes.substr(bytes.find("<x:row"));
      bytes = bytes.substr(0, bytes.find("</sheetData>")) + "</x:sheetData></x:worksheet>";
    }
  }
  testing::write_package(path, parts);
  auto read = read_order_file(path);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->headers, (std::vector<std::string>{"Mã vận đơn", "SL"}));
  EXPECT_EQ(read->rows, (Rows{{"SPX1", "2"}}));
}

TEST_F(WorkbookFiles, AnExtensionNotInSmallLettersIsRecognisedByContent) {
  TestSheet sheet{.rows = {{TestCell::of("Mã vận đơn")}, {TestCell::of("SPX1")}}};
  struct Case {
    const char* name;
    Format written_as;
  };
  // Three of the four names contradict the content on purpose: B.Xlsx holds an XLSB, C.XLS an XLSX
  // and D.XLSB an XLS. Reading them all shows that the content decides.
  for (const auto& c : {Case{"A.XLSX", Format::Xlsx}, Case{"B.Xlsx", Format::Xlsb},
                        Case{"C.XLS", Format::Xlsx}, Case{"D.XLSB", Format::Xls}}) {
    auto read = read_order_file(write(c.name, c.written_as, sheet));
    ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error();
    EXPECT_EQ(read->rows, Rows{{"SPX1"}}) << c.name;
  }
}

TEST_F(WorkbookFiles, OnlyTheFirstSheetIsRead) {
  auto path = dir_.path() / "two.xlsx";
  // The first sheet is empty and the orders are in the second. The right answer is an empty result
  // without an error; falling through to the next sheet would bring in rows nobody expects from
  // the first.
  testing::write_xlsx(path, TestSheet{}, false,
                      {TestSheet{.rows = {{TestCell::of("Mã vận đơn")}, {TestCell::of("SPX1")}}}});
  auto read = read_order_file(path);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_TRUE(read->headers.empty());
  EXPECT_TRUE(read->rows.empty());
}

TEST_F(WorkbookFiles, BadFilesGiveClearErrors) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error_part;
  };
  // The first and last cases hold the same bytes but expect different reasons. A small-letter
  // extension leads to that format's own complaint, while any other spelling is judged by content
  // and told that the file is no spreadsheet.
  const Case cases[] = {
      {"text.xlsx", "Mã vận đơn\nSPX1\n", "ZIP"},
      {"text.xls", "Mã vận đơn\nSPX1\n", "XLS"},
      {"text.xlsb", "", "ZIP"},
      {"text.XLSX", "Mã vận đơn\nSPX1\n", "không phải bảng tính"},
  };
  for (const auto& c : cases) {
    auto path = dir_.path() / c.name;
    testing::write_file(path, c.bytes);
    auto read = read_order_file(path);
    ASSERT_FALSE(read.has_value()) << c.name;
    EXPECT_NE(read.error().find(c.error_part), std::string::npos) << c.name << ": " << read.error();
  }

  auto no_sheets = dir_.path() / "nosheets.xlsx";
  auto parts = testing::xlsx_parts("");
  // Parts are replaced by position: index 2 must be the workbook and, further down, index 4 the
  // worksheet. A change in the order of xlsx_parts would put this XML into the wrong part.
  parts[2].second = R"(<?xml version="1.0"?><workbook><sheets/></workbook>)";
  testing::write_package(no_sheets, parts);
  auto read = read_order_file(no_sheets);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), "file không có sheet nào");

  auto doctype = dir_.path() / "entities.xlsx";
  parts = testing::xlsx_parts("");
  // Entity b would expand to four times ten letters, only 40 in all, so it is the declaration
  // itself that gets refused and not the size of the text.
  parts[4].second =
      R"(<?xml version="1.0"?><!DOCTYPE w [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]><worksheet><sheetData><row><c t="str"><v>&b;</v></c></row></sheetData></worksheet>)";
  testing::write_package(doctype, parts);
  read = read_order_file(doctype);
  ASSERT_FALSE(read.has_value());
  EXPECT_NE(read.error().find("DTD"), std::string::npos) << read.error();
}

// Counts rows as the import does, without keeping them.
std::expected<ParsedOrders, std::string> map_streamed(const std::filesystem::path& path) {
  // The mapper is the sink that receives the rows as they are read. finish() is called on an
  // rvalue and uses the mapper up, so it comes last and only after a successful read; a read error
  // is passed on unchanged.
  OrderMapper mapper;
  if (auto read = read_order_rows(path, mapper); !read) return std::unexpected(read.error());
  return std::move(mapper).finish();
}

TEST_F(WorkbookFiles, AHugeSparseRangeIsReadSparselyForTheImport) {
  auto path = dir_.path() / "sparse.xlsx";
  testing::write_package(
      path, testing::xlsx_parts("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Mã vận đơn</t>"
                                "</is></c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>"
                                "SPX1</t></is></c></row><row r=\"1048576\"><c r=\"XFD1048576\">"
                                "<v>1</v></c></row>"));
  // As a grid it would be 17 billion cells: refused with the reason.
  auto grid = read_order_file(path);
  // The refusal is the point: 1,048,576 rows by 16,384 columns would otherwise have to be laid out
  // for three cells.
  ASSERT_FALSE(grid.has_value());
  EXPECT_NE(grid.error().find("quá lớn"), std::string::npos) << grid.error();

  auto parsed = map_streamed(path);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->orders.size(), 1u);
  // Rows 3 to 1,048,575 are blank, and the last row has no tracking code.
  EXPECT_EQ(parsed->skipped_rows, 1'048'574u);
}

TEST_F(WorkbookFiles, AZipBombIsRefusedAtTheExpansionCap) {
  auto path = dir_.path() / "bomb.xlsx";
  // A sheet part that inflates to 600 MiB of blanks from well under 1 MiB.
  testing::write_xlsx_with_huge_sheet(
      path, R"(<worksheet><sheetData><row r="1"><c t="str"><v>Mã vận đơn</v></c></row>)",
      std::string(1024, ' '), 600 * 1024, "</sheetData></worksheet>");
  // Keeps the test honest: the file on disk must stay small, so that the refusal below can only
  // come from what it expands to.
  EXPECT_LT(std::filesystem::file_size(path), 4u << 20);
  auto parsed = map_streamed(path);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_NE(parsed.error().find("512 MiB"), std::string::npos) << parsed.error();
}

TEST_F(WorkbookFiles, TooManyCellsAreRefused) {
  auto path = dir_.path() / "cells.xlsx";
  // Twenty cells to a row: every row is within its own bound, the workbook is not.
  std::string row = "<row>";
  for (int i = 0; i < 20; ++i) row += "<c/>";
  row += "</row>";
  // 20 cells in 1,000,001 rows make 20,000,020, and cells without a value count too. Each row is
  // 91 bytes of XML, about 91 MB together, so the expansion cap isn't reached first, and the rows
  // stay below the 1,048,576 a sheet may have.
  testing::write_xlsx_with_huge_sheet(path, R"(<worksheet><sheetData>)", row, 1'000'001,
                                      "</sheetData></worksheet>");
  auto parsed = map_streamed(path);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_NE(parsed.error().find("quá nhiều ô"), std::string::npos) << parsed.error();
}

TEST_F(WorkbookFiles, AnXlsWithCellsFarApartIsReadSparselyForTheImport) {
  // Two cells at A1 and IV65536: the XLS reader streams the cells that are
  // there and never lays out the 65,536 by 256 grid between them.
  TestSheet sheet{.rows = {{TestCell::of("Mã vận đơn")}}};
  // The rows in between have no cells at all; only the last is widened to 256, which puts its
  // number in column IV.
  sheet.rows.resize(65536);
  sheet.rows.back().resize(256);
  sheet.rows.back().back() = TestCell::num(1);
  auto parsed = map_streamed(write("grid.xls", Format::Xls, sheet));
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  // The last row has a number but nothing in the code column, so it is skipped with the blank
  // ones: 65,536 rows less the header.
  EXPECT_EQ(parsed->orders.size(), 0u);
  EXPECT_EQ(parsed->skipped_rows, 65535u);
}

}  // namespace
}  // namespace lumetra::application
