// Files that would take unbounded memory or time are refused with a reason,
// and files just inside every bound are read. The hostile files are made here,
// generated while they are compressed; their full-sized forms are measured in
// bench/orders_limits.cpp.

#include <gtest/gtest.h>

#include "application/orders/columns.h"
#include "application/orders/file.h"
#include "infrastructure/sheets/sheet_limits.h"
#include "support/order_files.h"
#include "support/temp_dir.h"

namespace lumetra::application {
namespace {

using testing::TestCell;
using testing::TestSheet;

std::string repeat(std::string_view unit, std::size_t count) {
  std::string out;
  out.reserve(unit.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

std::string inline_cell(std::string_view text) {
  return "<c t=\"inlineStr\"><is><t>" + std::string(text) + "</t></is></c>";
}

const std::string HEADER_ROW = "<row r=\"1\">" + inline_cell("Mã vận đơn") + "</row>";

class FileLimits : public ::testing::Test {
 protected:
  // Maps the file as the import does, rows streamed, never held as a grid.
  std::expected<ParsedOrders, std::string> map(const std::filesystem::path& path) {
    OrderMapper mapper;
    if (auto read = read_order_rows(path, mapper); !read) return std::unexpected(read.error());
    return std::move(mapper).finish();
  }
  std::filesystem::path xlsx(const std::string& name, const std::string& sheet_data,
                             const std::string& shared_strings = "") {
    auto path = dir_.path() / name;
    testing::write_package(path, testing::xlsx_parts(sheet_data, shared_strings));
    return path;
  }
  std::filesystem::path csv(const std::string& name, const std::string& bytes) {
    auto path = dir_.path() / name;
    testing::write_file(path, bytes);
    return path;
  }
  void expect_refused(const std::filesystem::path& path, std::string_view text) {
    auto mapped = map(path);
    ASSERT_FALSE(mapped.has_value()) << path.filename();
    EXPECT_EQ(mapped.error().find(text), 0u) << path.filename() << ": " << mapped.error();
  }
  testing::TempDir dir_;
};

TEST_F(FileLimits, XmlNestedDeeperThanAnyWorkbookIsRefusedOnBothParsers) {
  // The quick pass reads plain nesting; a comment first hands the part to expat.
  for (std::string lead : {"", "<!-- exported -->"}) {
    auto path = dir_.path() / (lead.empty() ? "deep.xlsx" : "deep-comment.xlsx");
    testing::write_xlsx_with_huge_sheet(path, "<worksheet>" + lead + "<sheetData>" + HEADER_ROW,
                                        "<x>", 2'000'000, "");
    expect_refused(path, sheets::XML_TOO_DEEP_TEXT);
  }
  // 256 levels in all are still read (worksheet, sheetData, row, c, is, t and 250 more).
  auto within =
      xlsx("within.xlsx", HEADER_ROW + "<row r=\"2\"><c t=\"inlineStr\"><is><t>SPX1</t>" +
                              repeat("<x>", 250) + repeat("</x>", 250) + "</is></c></row>");
  auto mapped = map(within);
  ASSERT_TRUE(mapped.has_value()) << mapped.error();
  EXPECT_EQ(mapped->orders.size(), 1u);
}

TEST_F(FileLimits, XmlMarkupWithoutAnEndInSightIsRefused) {
  // An attribute value and a comment of 2 MiB: the parser would hold each whole.
  auto attribute = dir_.path() / "attribute.xlsx";
  testing::write_xlsx_with_huge_sheet(
      attribute, "<worksheet><sheetData>" + HEADER_ROW + "<row r=\"2\" spans=\"", "1", 2 << 20,
      "\"/></sheetData></worksheet>");
  expect_refused(attribute, sheets::XML_TOKEN_TOO_LONG_TEXT);
  auto comment = dir_.path() / "comment.xlsx";
  testing::write_xlsx_with_huge_sheet(comment, "<worksheet><sheetData>" + HEADER_ROW + "<!--", "c",
                                      2 << 20, "--></sheetData></worksheet>");
  expect_refused(comment, sheets::XML_TOKEN_TOO_LONG_TEXT);
  // Text of any length reaches the reader as it comes (and is then bound by the cell).
  auto text = dir_.path() / "text.xlsx";
  testing::write_xlsx_with_huge_sheet(text, "<worksheet><sheetData>" + HEADER_ROW + "<x>", " ",
                                      2 << 20, "</x></sheetData></worksheet>");
  EXPECT_TRUE(map(text).has_value());
}

TEST_F(FileLimits, APartListsABoundedNumberOfRelationships) {
  auto parts = testing::xlsx_parts(HEADER_ROW);
  auto path = dir_.path() / "rels.xlsx";
  std::string workbook_rels = "xl/_rels/workbook.xml.rels";
  auto rels = [&](int count) {
    std::string all = "<Relationships>";
    for (int i = 0; i < count; ++i) {
      all += "<Relationship Id=\"x" + std::to_string(i) + "\" Type=\"t\" Target=\"p\"/>";
    }
    return all +
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
           "2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
  };
  for (auto& [name, bytes] : parts) {
    if (name == workbook_rels) bytes = rels(65'535);
  }
  testing::write_package(path, parts);
  EXPECT_TRUE(map(path).has_value());
  for (auto& [name, bytes] : parts) {
    if (name == workbook_rels) bytes = rels(65'536);
  }
  testing::write_package(path, parts);
  expect_refused(path, sheets::RELATIONSHIPS_TOO_MANY_TEXT);
}

TEST_F(FileLimits, ARowOfMoreCellsThanASheetHasColumnsIsRefused) {
  struct Case {
    const char* name;
    std::string cell;
  };
  // Cells that all name one column, and cells without a value or a position.
  const Case cases[] = {{"same-column.xlsx", "<c r=\"B2\"><v>1</v></c>"}, {"bare.xlsx", "<c/>"}};
  for (const auto& c : cases) {
    auto path = dir_.path() / c.name;
    testing::write_xlsx_with_huge_sheet(path,
                                        "<worksheet><sheetData>" + HEADER_ROW + "<row r=\"2\">",
                                        c.cell, 1'000'000, "</row></sheetData></worksheet>");
    expect_refused(path, sheets::ROW_TOO_WIDE_TEXT);
  }
  auto full = xlsx("full.xlsx",
                   HEADER_ROW + "<row r=\"2\">" + repeat("<c><v>1</v></c>", 16'384) + "</row>");
  EXPECT_TRUE(map(full).has_value());
}

TEST_F(FileLimits, MoreSharedStringsThanARowHasColumnsAreRead) {
  // The shared strings are read before any row and belong to none: their
  // number is bound by the workbook's cell cap, not a row's width.
  TestSheet sheet;
  sheet.rows.push_back({TestCell::of("Mã vận đơn"), TestCell::of("Tên sản phẩm")});
  for (int i = 0; i < 17'000; ++i) {
    sheet.rows.push_back(
        {TestCell::of("SPX" + std::to_string(i)), TestCell::of("Áo " + std::to_string(i))});
  }
  for (const char* name : {"many-strings.xlsb", "many-strings.xls"}) {
    auto path = dir_.path() / name;
    if (std::string_view(name).ends_with(".xlsb")) {
      testing::write_xlsb(path, sheet);
    } else {
      testing::write_xls(path, sheet);
    }
    auto mapped = map(path);
    ASSERT_TRUE(mapped.has_value()) << name << ": " << mapped.error();
  }
}

TEST_F(FileLimits, ACellOfMoreCharactersThanASpreadsheetHoldsIsRefused) {
  // Vietnamese letters take three bytes each: the bound counts characters.
  const std::string longest = repeat("ắ", 32'767);
  const std::string too_long = repeat("a", 32'768);
  auto row = [](const std::string& text) {
    return HEADER_ROW + "<row r=\"2\">" + inline_cell(text) + "</row>";
  };
  auto shared = [] { return HEADER_ROW + "<row r=\"2\"><c t=\"s\"><v>0</v></c></row>"; };
  EXPECT_TRUE(map(xlsx("inline-ok.xlsx", row(longest))).has_value());
  expect_refused(xlsx("inline.xlsx", row(too_long)), sheets::CELL_TOO_LONG_TEXT);
  EXPECT_TRUE(map(xlsx("shared-ok.xlsx", shared(), "<si><t>" + longest + "</t></si>")).has_value());
  expect_refused(xlsx("shared.xlsx", shared(), "<si><t>" + too_long + "</t></si>"),
                 sheets::CELL_TOO_LONG_TEXT);

  auto xlsb = [&](const std::string& name, const std::string& text) {
    auto path = dir_.path() / name;
    testing::write_xlsb(path,
                        TestSheet{.rows = {{TestCell::of("Mã vận đơn")}, {TestCell::of(text)}}});
    return path;
  };
  auto read = map(xlsb("ok.xlsb", longest));
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->orders.size(), 1u);
  expect_refused(xlsb("long.xlsb", too_long), sheets::CELL_TOO_LONG_TEXT);

  EXPECT_TRUE(map(csv("ok.csv", "Mã vận đơn\n" + longest + "\n")).has_value());
  expect_refused(csv("long.csv", "Mã vận đơn\n\"" + too_long + "\"\n"), sheets::CELL_TOO_LONG_TEXT);
}

TEST_F(FileLimits, ACsvRecordIsBoundLikeASheetRow) {
  // 16,384 fields are a full sheet row; one more is refused, as is a line of
  // ten million commas, before its fields are held.
  EXPECT_TRUE(map(csv("full.csv", "Mã vận đơn" + repeat(",", 16'383) + "\n")).has_value());
  expect_refused(csv("wide.csv", "Mã vận đơn" + repeat(",", 16'384) + "\n"),
                 sheets::ROW_TOO_WIDE_TEXT);
  expect_refused(csv("commas.csv", "Mã vận đơn\nSPX1" + repeat(",", 10'000'000) + "\n"),
                 sheets::ROW_TOO_WIDE_TEXT);
  // 600 fields of 30,000 characters: every field fits, the record does not.
  std::string field = repeat("x", 30'000);
  expect_refused(csv("long.csv", "Mã vận đơn\n" + repeat(field + ",", 600) + "\n"),
                 sheets::ROW_TOO_LONG_TEXT);
}

TEST_F(FileLimits, AWorkbookRowIsBoundByItsText) {
  // 16,384 header cells that each show one shared string of 30,000 characters:
  // a file of a few kilobytes whose header row is 491 MB of text.
  auto path = dir_.path() / "wide-header.xlsx";
  testing::write_package_with_huge_part(
      path, testing::xlsx_parts("", "<si><t>" + repeat("x", 30'000) + "</t></si>"),
      "xl/worksheets/sheet1.xml",
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<sheetData><row r=\"1\">",
      "<c t=\"s\"><v>0</v></c>", 16'384, "</row></sheetData></worksheet>");
  expect_refused(path, sheets::ROW_TOO_LONG_TEXT);
}

TEST_F(FileLimits, TheSharedStringTableHasABudget) {
  // 70 MiB of distinct-looking strings (each 1 KiB) inflate from a small file.
  auto path = dir_.path() / "strings.xlsx";
  testing::write_package_with_huge_part(
      path, testing::xlsx_parts(HEADER_ROW, "<si><t>x</t></si>"), "xl/sharedStrings.xml", "<sst>",
      "<si><t>" + repeat("y", 1024) + "</t></si>", 70 * 1024, "</sst>");
  expect_refused(path, sheets::SHARED_STRINGS_TOO_LARGE_TEXT);
  // Many short strings: the index counts against the budget too.
  testing::write_package_with_huge_part(path, testing::xlsx_parts(HEADER_ROW, "<si><t>x</t></si>"),
                                        "xl/sharedStrings.xml", "<sst>", "<si><t/></si>", 9'000'000,
                                        "</sst>");
  expect_refused(path, sheets::SHARED_STRINGS_TOO_LARGE_TEXT);
}

}  // namespace
}  // namespace lumetra::application
