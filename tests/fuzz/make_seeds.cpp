// Writes the starting inputs of the fuzz targets: the order files the tests
// make, one folder per target. usage: make_fuzz_seeds FOLDER

#include <filesystem>
#include <iostream>

#include "support/order_files.h"
#include "support/temp_dir.h"
#include "support/xls_builder.h"

using namespace lumetra::testing;
namespace fs = std::filesystem;

namespace {

// One table shared by the xlsx, xlsm, xlsb and xls seeds, so each of those formats starts from the
// same content. It mixes text, number, date, error and boolean cells, leaves one row empty, and
// repeats a code in another case ("SPX2", "spx2"). The quantity appears both as a number (0.5) and
// as text ("1.000").
TestSheet marketplace_sheet() {
  auto t = TestCell::of;
  auto n = TestCell::num;
  return TestSheet{
      .rows =
          {{t("Mã vận đơn"), t("Mã đơn hàng"), t("Tên sản phẩm"), t("Phân loại hàng"), t("SKU"),
            t("Số lượng"), t("Ngày"), t("Người mua")},
           {n(123456789012), t("DH01"), t("Áo thun"), t("Đỏ"), t("A1"), n(2), TestCell::date(45292),
            t("Lan")},
           {t("SPX2"), t("DH02"), t("Quần \"jean\", xanh"), {}, {}, n(0.5), {}, {}},
           {},
           {t("spx2"), t(""), t("Mũ"), {}, {}, t("1.000"), {}, {}},
           {TestCell::err(0x2A), TestCell::flag(true), t("Nón"), {}, {}, TestCell::flag(false)}},
      .first_row = 1,
      .first_column = 1,
  };
}

// Returns only the workbook stream; main wraps it in a compound file.
std::string hand_made_xls() {
  BiffWorkbook workbook;
  workbook.globals = {biff_record(0x0022, le16(1))};
  workbook.after_sheet_list =
      biff_sst({{"Mã vận đơn"}, {"Sản phẩm dài ẩ " + std::string(300, 'x'), 2, 8}, {"SPX1"}}, 200);
  // The last argument of biff_labelsst is an index into the string table above: cell (1, 0) takes
  // entry 2, "SPX1", and (1, 1) the long entry 1. The three values of biff_mulrk start at column 2
  // and fill columns 2 to 4, so the next cell in that row is at column 5.
  workbook.cells = {biff_labelsst(0, 0, 0),
                    biff_label(0, 1, "Tên sản phẩm"),
                    biff_labelsst(1, 0, 2),
                    biff_labelsst(1, 1, 1),
                    biff_mulrk(1, 2, {0x0A, 0x3FE00000, 0x0D}),
                    biff_boolerr(1, 5, 1, false),
                    biff_boolerr(1, 6, 0x2A, true),
                    biff_number(2, 0, 45292.5),
                    biff_rk(2, 1, 0x405EDD2D)};
  return workbook.stream();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_fuzz_seeds FOLDER\n";
    return 2;
  }
  fs::path out = argv[1];
  // Existing folders are accepted, so the tool can run again over the same output.
  for (const char* target : {"csv", "xlsx", "xlsb", "xls", "order_columns"}) {
    fs::create_directories(out / target);
  }
  TestSheet sheet = marketplace_sheet();

  // The cells hold quotes, a comma and a line break, which CSV has to quote. The last row is a
  // single cell containing three commas, not four empty cells.
  write_csv(out / "csv" / "orders.csv", {{"Mã vận đơn", "Tên sản phẩm", "Số lượng"},
                                         {"SPX1", "Áo \"thun\", đỏ", "2"},
                                         {},
                                         {"spx1", "Mũ\r\nxanh", "1.000"},
                                         {",,,"}});
  // Raw bytes: a UTF-8 byte order mark, then lines ended by CRLF, by CR alone and by LF. The
  // quoted field reads as 2 followed by one quote mark, and the byte C3 before a comma is not
  // valid UTF-8.
  write_file(out / "csv" / "bom.csv", "\xEF\xBB\xBFMã vận đơn,SL\r\nA,1\rB,\"2\"\"\"\n\xC3,3\n");

  write_xlsx(out / "xlsx" / "orders.xlsx", sheet);
  write_xlsx(out / "xlsx" / "orders.xlsm", sheet, true);
  // A1 points to shared string 0, whose two runs join into one header text; the rPh part is
  // phonetic and not part of it. B2 carries a formula together with its stored result, 2.
  write_package(out / "xlsx" / "parts.xlsx",
                xlsx_parts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" "
                           "t=\"inlineStr\"><is><t>SL</t></is></c></row><row r=\"2\"><c r=\"A2\" "
                           "t=\"e\"><v>#N/A</v></c><c r=\"B2\"><f>1+1</f><v>2</v></c></row>",
                           "<si><r><t>Mã vận </t></r><r><t>đơn</t></r><rPh><t>x</t></rPh></si>"));

  write_xlsb(out / "xlsb" / "orders.xlsb", sheet);

  write_xls(out / "xls" / "orders.xls", sheet);
  write_file(out / "xls" / "hand_made.xls", build_compound_file({{"Workbook", hand_made_xls()}}));
  // Two text cells in one column, with neither globals nor a string table set.
  BiffWorkbook small;
  small.cells = {biff_label(0, 0, "Mã vận đơn"), biff_label(1, 0, "SPX1")};
  write_file(out / "xls" / "small.xls", build_compound_file({{"Workbook", small.stream()}}));

  // Tab-separated rows: "spx1" and " SPX1 " differ only in case and blanks, one row is all tabs,
  // and quantities carry signs or a dot.
  write_file(out / "order_columns" / "table.txt",
             "Mã vận đơn (bắt buộc)\tMã đơn hàng\tTên sản phẩm\tSKU phân loại hàng\tSố lượng\n"
             "spx1\tA\tP1\t\t+4\n SPX1 \tB\tP2\tS\t1.000\n\t\t\t\t\nSPX2\t\tP3\t\t-3\n");
  // The quantity of twenty nines exceeds the largest unsigned 64-bit value, and ß takes two bytes
  // in UTF-8.
  write_file(out / "order_columns" / "aliases.txt",
             "Tracking Code\tMã vận chuyển\tTrạng thái vận chuyển\tBuyer\tVariation\tQuantity\n"
             "ß1\tx\ty\tz\tv\t99999999999999999999\n");
  return 0;
}
