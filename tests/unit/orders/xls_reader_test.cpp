/*
 * Builds XLS files record by record, so that each test controls the exact bytes the reader meets.
 * A BiffWorkbook collects global records, records after the sheet list and cell records; stream()
 * joins them, and build_compound_file wraps the stream in the container that is written to disk.
 * Tests of good files go through rows_of, which checks the header and returns the rest, while
 * tests of refusals call read_order_file themselves to look at the error. The order of cell
 * records matters, as some belong to the one before.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "application/orders/file.h"
#include "infrastructure/sheets/sheet_limits.h"
#include "support/order_files.h"
#include "support/temp_dir.h"
#include "support/xls_builder.h"

// The XLS reader on hand-made BIFF8 files: the record kinds writers use for
// cells, texts split over CONTINUE records, and the refusals with the cause.

namespace lumetra::application {
namespace {

using namespace lumetra::testing;
using Rows = std::vector<std::vector<std::string>>;

// rows_of checks for this text, so a workbook passed to it must have it as the first header.
const std::string HEADER = "Mã vận đơn";

class XlsReader : public ::testing::Test {
 protected:
  // Calls without a name share one path, so a file must be read before the next is written.
  std::filesystem::path write(const std::string& bytes, const std::string& name = "orders.xls") {
    auto path = dir_.path() / name;
    write_file(path, bytes);
    return path;
  }
  std::filesystem::path write(const BiffWorkbook& workbook) {
    return write(build_compound_file({{"Workbook", workbook.stream()}}));
  }
  // The rows after the header row that the workbook's cells give.
  Rows rows_of(const BiffWorkbook& workbook) {
    auto read = read_order_file(write(workbook));
    // ASSERT can't be used in a function that returns a value. On failure the early return gives
    // no rows, so the caller's comparison fails as well and the empty result is never
    // dereferenced.
    EXPECT_TRUE(read.has_value()) << read.error();
    if (!read) return {};
    EXPECT_EQ(read->headers.front(), HEADER);
    return read->rows;
  }
  TempDir dir_;
};

// A text of `units` UTF-16 units of Vietnamese product names: 8-bit parts
// stop at its letters above U+00FF.
std::string product_text(std::size_t units) {
  // The remainder of units by 17 must be at most 8, as there are nine tails. The lengths used all
  // leave 8: 9001 = 529 × 17 + 8, and likewise 20000 and 32767. Keep to such lengths when adding
  // cases.
  const std::string pattern = "Sản phẩm ABC-xyz ";  // 17 units
  std::string out;
  for (std::size_t i = 0; i < units / 17; ++i) out += pattern;
  const char* tails[] = {"", "S", "Sả", "Sản", "Sản ", "Sản p", "Sản ph", "Sản phẩ", "Sản phẩm"};
  return out + tails[units % 17];
}

TEST_F(XlsReader, LongSharedStringsSplitOverContinueRecordsReadWhole) {
  struct Case {
    std::string text;
    std::size_t max_payload;
  };
  // 9001 characters don't fit one payload of 8224 bytes even at one byte each. Payloads of 777 and
  // 1000 force many more splits, and 32767 is the longest text a cell may hold.
  const Case cases[] = {
      {product_text(9001), 8224},     {product_text(20000), 8224},     {product_text(20000), 777},
      {std::string(9001, 'x'), 8224}, {std::string(20000, 'y'), 1000}, {product_text(32767), 8224},
  };
  for (const auto& c : cases) {
    BiffWorkbook workbook;
    // "SPX1" is stored after the long text, so if the reader lost its place in the continued
    // records, the short text would come out wrong too.
    workbook.after_sheet_list = biff_sst({{HEADER}, {c.text}, {"SPX1"}}, c.max_payload);
    workbook.cells = {biff_labelsst(0, 0, 0), biff_labelsst(1, 0, 2), biff_labelsst(1, 1, 1)};
    // Checks the test data and not the reader: a table that came out in too few records would
    // prove nothing about splitting.
    EXPECT_GT(workbook.after_sheet_list.size(), 2u);
    Rows rows = rows_of(workbook);
    ASSERT_EQ(rows.size(), 1u) << c.text.size();
    EXPECT_EQ(rows[0][0], "SPX1");
    EXPECT_EQ(rows[0][1], c.text) << "length " << c.text.size() << ", records of " << c.max_payload;
  }
}

TEST_F(XlsReader, RichAndPhoneticRunsOfTextsAreSkipped) {
  BiffWorkbook workbook;
  // The numbers after each text add formatting runs and phonetic data, which have to be skipped
  // exactly, or the texts behind them are misread. With payloads of at most 30 bytes, the 40 given
  // for "Áo thun" must themselves cross from one record into the next.
  workbook.after_sheet_list =
      biff_sst({{HEADER, 2, 0}, {"Áo thun", 3, 40}, {"Mũ", 0, 9}, {"SPX1"}}, 30);
  // After the text come the number of runs, 2, and four bytes for each, which makes the 8 filler
  // bytes.
  std::string rich = biff_unicode("Quần jean") + le16(2) + std::string(8, '\x01');
  workbook.cells = {
      biff_labelsst(0, 0, 0),
      biff_labelsst(1, 0, 3),
      biff_labelsst(1, 1, 1),
      biff_labelsst(1, 2, 2),
      biff_record(0x00D6, std::string("\x01\x00\x03\x00\x0F\x00", 6) + rich),  // RSTRING
  };
  EXPECT_EQ(rows_of(workbook), (Rows{{"SPX1", "Áo thun", "Mũ", "Quần jean"}}));
}

TEST_F(XlsReader, NumbersOfEveryRecordKindReadAsTheirShortestText) {
  // An RK value keeps two flags in its lowest bits: bit 1 marks a 30-bit integer and bit 0 a
  // division by 100. So 2 is stored as 2 << 2 | 2 = 10. Without bit 1, the remaining bits are the
  // top of a double, as in half.
  auto rk_int = [](std::int32_t value) { return static_cast<std::uint32_t>(value << 2) | 2; };
  const std::uint32_t half = 0x3FE00000;  // the high bits of 0.5
  BiffWorkbook workbook;
  // The MULRK record holds four values and so fills columns 0 to 3 of its row; the single numbers
  // after it go on at column 4.
  workbook.cells = {
      biff_label(0, 0, HEADER),
      biff_number(1, 0, 123456789012.0),
      biff_rk(1, 1, rk_int(2)),
      biff_rk(1, 2, rk_int(-3)),
      biff_rk(1, 3, rk_int(12345) | 1),  // divided by 100
      biff_rk(1, 4, half),
      biff_rk(1, 5, 0x405EDD2C | 1),  // 123.455810546875 divided by 100
      biff_mulrk(2, 0, {rk_int(7), half, rk_int(1500000), rk_int(-1) | 1}),
      biff_number(2, 4, 0.1 + 0.2),
      biff_number(2, 5, -0.0),
  };
  Rows rows = rows_of(workbook);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"123456789012", "2", "-3", "123.45", "0.5",
                                               "1.23455810546875"}));
  // An integer of -1 with the division flag gives -0.01. The sum 0.1 + 0.2 needs all 17 digits to
  // read back as the same double, and negative zero must lose its sign.
  EXPECT_EQ(rows[1],
            (std::vector<std::string>{"7", "0.5", "1500000", "-0.01", "0.30000000000000004", "0"}));
}

TEST_F(XlsReader, BooleansAndEveryErrorCodeReadAsTheSpreadsheetShowsThem) {
  struct Case {
    std::uint8_t value;
    bool error;
    const char* text;
  };
  const Case cases[] = {{1, false, "true"},      {0, false, "false"},     {0x00, true, "#NULL!"},
                        {0x07, true, "#DIV/0!"}, {0x0F, true, "#VALUE!"}, {0x17, true, "#REF!"},
                        {0x1D, true, "#NAME?"},  {0x24, true, "#NUM!"},   {0x2A, true, "#N/A"}};
  // As plain cells and as the cached results of formulas.
  BiffWorkbook workbook;
  workbook.cells = {biff_label(0, 0, HEADER)};
  std::vector<std::string> expected, formulas;
  for (std::uint16_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    workbook.cells.push_back(biff_boolerr(1, i, c.value, c.error));
    // A cached result takes eight bytes: the kind (1 boolean, 2 error), a zero, the value, three
    // zeros, and FF FF to say that it isn't a number. For #N/A that is 02 00 2A 00 00 00 FF FF.
    std::string result = std::string(1, c.error ? '\x02' : '\x01') + '\0' +
                         static_cast<char>(c.value) + std::string(3, '\0') + "\xFF\xFF";
    // Formulas go to row 2, under the plain cells of row 1, and are collected apart so that the
    // rows stay in ascending order when they are appended.
    formulas.push_back(biff_record(
        0x0006, le16(2) + le16(i) + le16(15) + result + std::string(6, '\0') + le16(0)));
    expected.push_back(c.text);
  }
  workbook.cells.insert(workbook.cells.end(), formulas.begin(), formulas.end());
  EXPECT_EQ(rows_of(workbook), (Rows{expected, expected}));

  // And as python3-xlwt writes them.
  TestSheet sheet{.rows = {{TestCell::of(HEADER)}, {}}};
  for (const auto& c : cases) {
    sheet.rows[1].push_back(c.error ? TestCell::err(c.value) : TestCell::flag(c.value != 0));
  }
  auto path = dir_.path() / "xlwt.xls";
  write_xls(path, sheet);
  auto read = read_order_file(path);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->rows, Rows{expected});
}

TEST_F(XlsReader, FormulaTextResultsComeFromTheFollowingStringRecord) {
  // Kind 0 means that the result is a text, which isn't stored here but in a STRING record further
  // on.
  std::string text_result = std::string(1, '\0') + std::string(5, '\0') + "\xFF\xFF";
  auto formula = [&](std::uint16_t column) {
    return biff_record(
        0x0006, le16(1) + le16(column) + le16(15) + text_result + std::string(6, '\0') + le16(0));
  };
  BiffWorkbook workbook;
  // The reader has to remember which formula waits for its text, even when another record comes
  // between. An empty text must also end the waiting, or the number formula after it would be
  // mixed up with it.
  workbook.cells = {
      biff_label(0, 0, HEADER),
      formula(0),
      biff_record(0x04BC, std::string(10, '\0')),  // a shared formula between the two
      biff_record(0x0207, biff_unicode("SPX-ẩ1")),
      formula(1),  // an empty text, then a number formula
      biff_record(0x0207, biff_unicode("")),
      biff_record(0x0006,
                  le16(1) + le16(2) + le16(15) + le64_double(2.5) + std::string(6, '\0') + le16(0)),
  };
  EXPECT_EQ(rows_of(workbook), (Rows{{"SPX-ẩ1", "", "2.5"}}));
}

TEST_F(XlsReader, DatesAreTheirSerialNumbersInEitherEpoch) {
  for (bool epoch_1904 : {false, true}) {
    BiffWorkbook workbook;
    // This record switches the workbook to the 1904 epoch.
    if (epoch_1904) workbook.globals = {biff_record(0x0022, le16(1))};
    // 1 January 2024: 45292 days after the 1900 epoch, 43830 after the 1904 one.
    double serial = epoch_1904 ? 43830 : 45292;
    // The serial comes back as stored, without conversion between epochs, so the same day gives
    // different texts in the two files. The added half, noon, must be kept.
    workbook.cells = {biff_label(0, 0, HEADER), biff_number(1, 0, serial + 0.5)};
    EXPECT_EQ(rows_of(workbook), (Rows{{epoch_1904 ? "43830.5" : "45292.5"}}));
  }
}

TEST_F(XlsReader, SmallAndLargeWorkbookStreamsAreFoundInTheirContainers) {
  // Under 4096 bytes a stream lives in the mini stream; pad another past it.
  for (std::size_t padding : {0, 5000}) {
    BiffWorkbook workbook;
    if (padding) workbook.globals = {biff_record(0x00E0, std::string(padding, '\0'))};
    // The used range starts at column B, so the empty column A doesn't appear. The two rows
    // between header and code are inside it and come back blank.
    workbook.cells = {biff_label(0, 1, HEADER), biff_label(3, 1, "SPX1")};
    auto stream = workbook.stream();
    // Makes sure that the two rounds really fall on either side of the limit.
    EXPECT_EQ(stream.size() < 4096, padding == 0);
    EXPECT_EQ(rows_of(workbook), (Rows{{""}, {""}, {"SPX1"}}));
  }
}

TEST_F(XlsReader, BadFilesAreRefusedWithTheirCause) {
  auto workbook_with = [](std::vector<std::string> globals, std::vector<std::string> cells) {
    BiffWorkbook workbook;
    workbook.globals = std::move(globals);
    workbook.cells = std::move(cells);
    return workbook;
  };
  BiffWorkbook plain = workbook_with({}, {biff_label(0, 0, HEADER)});
  // The files damaged below are copies of this one, each with a single thing wrong, so that the
  // refusal can be traced to it.
  std::string good = build_compound_file({{"Workbook", plain.stream()}});
  BiffWorkbook excel95 = plain;
  excel95.version = 0x0500;
  // A globals part that opens and closes with no sheet record in between.
  std::string no_sheets =
      biff_record(0x0809, le16(0x0600) + le16(5) + std::string(12, '\0')) + biff_record(0x000A, "");
  std::string bad_fat = good;
  // Offset 0x4C in the container's header holds the number of the first sector of its allocation
  // table; the new number lies far outside the file.
  bad_fat.replace(0x4C, 4, le32(0x7FFFFFF0));
  std::string bad_directory = good;
  // Offset 0x30 is where the header names the first sector of the directory.
  bad_directory.replace(0x30, 4, le32(0x00FFFFFF));
  std::string wrong_offset = plain.stream();
  wrong_offset[wrong_offset.find("Orders") - 10] ^= 0x01;  // the sheet's stream offset
  // The cell declares 20 characters but carries ten, and no CONTINUE record follows to supply the
  // others.
  std::string split_text = biff_record(
      0x0204, le16(1) + le16(0) + le16(15) + le16(20) + std::string(1, '\0') + "only ten c");

  struct Case {
    const char* name;
    std::string bytes;
    std::string error_part;
  };
  // A stream named "Book" is enough for the Excel 5.0/95 reason, although its content here is the
  // plain workbook. The file cut at 700 bytes still has its whole 512-byte header, so it is
  // recognised and then found damaged. Columns count from 0, which makes 16384 the first one past
  // the limit.
  const Case cases[] = {
      {"encrypted",
       build_compound_file(
           {{"Workbook", workbook_with({biff_record(0x002F, std::string(54, 'k'))}, {}).stream()}}),
       "mật khẩu"},
      {"encrypted package",
       build_compound_file({{"EncryptionInfo", std::string(200, 'i')},
                            {"EncryptedPackage", std::string(5000, 'p')}}),
       "mật khẩu"},
      {"excel 95", build_compound_file({{"Workbook", excel95.stream()}}), "Excel 5.0/95"},
      {"excel 95 book", build_compound_file({{"Book", plain.stream()}}), "Excel 5.0/95"},
      {"excel 4", biff_record(0x0409, le16(0) + le16(0x10)), "Excel 2.x-4.x"},
      {"no workbook", build_compound_file({{"Other", "x"}}), "không có phần workbook"},
      {"no sheets", build_compound_file({{"Workbook", no_sheets}}), "file không có sheet nào"},
      {"not a compound file", "Mã vận đơn\nSPX1\n", "không phải bảng tính XLS"},
      {"cut short", good.substr(0, 700), "bị hỏng"},
      {"sector table outside", bad_fat, "bị hỏng"},
      {"directory outside", bad_directory, "bị hỏng"},
      {"sheet offset", build_compound_file({{"Workbook", wrong_offset}}), "bị hỏng"},
      {"text without its continuation",
       build_compound_file(
           {{"Workbook", workbook_with({}, {biff_label(0, 0, HEADER), split_text}).stream()}}),
       "bị cắt giữa chừng"},
      {"missing shared string",
       build_compound_file({{"Workbook", workbook_with({}, {biff_labelsst(0, 0, 0)}).stream()}}),
       "chuỗi dùng chung không tồn tại"},
      {"column past the last",
       build_compound_file(
           {{"Workbook", workbook_with({}, {biff_label(0, 16384, HEADER)}).stream()}}),
       "giới hạn cột"},
  };
  for (const auto& c : cases) {
    auto read = read_order_file(write(c.bytes));
    ASSERT_FALSE(read.has_value()) << c.name;
    EXPECT_NE(read.error().find(c.error_part), std::string::npos) << c.name << ": " << read.error();
  }
}

TEST_F(XlsReader, ACellTextLongerThanASpreadsheetAllowsIsRefused) {
  // One length on each side of the limit. The letter takes a single byte, so the size in bytes
  // equals the number of units.
  for (std::size_t units : {32767, 32768}) {
    BiffWorkbook workbook;
    workbook.after_sheet_list = biff_sst({{HEADER}, {std::string(units, 'z')}}, 8224);
    workbook.cells = {biff_labelsst(0, 0, 0), biff_labelsst(1, 0, 1)};
    auto read = read_order_file(write(build_compound_file({{"Workbook", workbook.stream()}})));
    if (units == 32767) {
      ASSERT_TRUE(read.has_value()) << read.error();
      EXPECT_EQ(read->rows[0][0].size(), units);
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error(), sheets::CELL_TOO_LONG_TEXT);
    }
  }
}

TEST_F(XlsReader, AnEncryptedWorkbookWithAnotherExtensionIsRefusedAsEncrypted) {
  // An encrypted workbook is kept in a compound file even when it is named .xlsx, so a reader
  // expecting a ZIP would blame the format. The user needs to hear about the password instead.
  std::string package = build_compound_file(
      {{"EncryptionInfo", std::string(200, 'i')}, {"EncryptedPackage", std::string(5000, 'p')}});
  for (const char* name : {"orders.xlsx", "orders.xlsb", "orders.XLSX"}) {
    auto read = read_order_file(write(package, name));
    ASSERT_FALSE(read.has_value()) << name;
    EXPECT_NE(read.error().find("mật khẩu"), std::string::npos) << name << ": " << read.error();
  }
}

TEST_F(XlsReader, MutatedFilesOfAWriterAreReadOrRefusedNeverWorse) {
  // A few bytes changed in a file python3-xlwt wrote, many times over, with a
  // fixed seed: each must give rows or a reason (under the sanitizer preset,
  // a read outside a buffer fails the test).
  TestSheet sheet{.rows = {{TestCell::of(HEADER), TestCell::of("Tên sản phẩm")}}};
  for (int r = 1; r < 40; ++r) {
    sheet.rows.push_back({TestCell::of("SPX" + std::to_string(r)), TestCell::num(r * 1.5),
                          TestCell::flag(r % 2 == 0), TestCell::err(0x07)});
  }
  auto original = dir_.path() / "xlwt.xls";
  write_xls(original, sheet);
  std::ifstream in(original, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // If the writer failed or the file came out tiny, the changes below would test very little.
  ASSERT_GT(bytes.size(), 4096u);

  // The state must not be zero, because shifts and XORs would then give zero for ever.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return state;
  };
  int read = 0, refused = 0;
  for (int round = 0; round < 600; ++round) {
    std::string mutated = bytes;
    // One to four changes, drawn once when the loop starts.
    for (std::uint64_t k = 0, changes = 1 + next() % 4; k < changes; ++k) {
      // The right side of an assignment is evaluated first, so the new byte is drawn before its
      // position. Swapping the two draws would change every file of the sequence.
      mutated[next() % mutated.size()] = static_cast<char>(next());
    }
    auto result = read_order_file(write(mutated));
    if (result) {
      ++read;
    } else {
      ++refused;
      EXPECT_FALSE(result.error().empty());
    }
  }
  // Both outcomes have to occur. If no file were read, or none refused, the changes would be too
  // harsh or too mild to exercise the reader.
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace lumetra::application
