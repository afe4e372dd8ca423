#pragma once
// Hand-made XLS files for what no writer at hand produces on request: texts
// split over CONTINUE records with 8-bit and 16-bit parts, RK and MULRK
// cells, rich and phonetic strings, the 1904 epoch, encryption, Excel 95.
// BiffSheet collects records; build_compound_file wraps streams into the
// compound file that holds them (small streams in the mini stream, as the
// format asks).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lumetra::testing {

// UTF-16 code units of well-formed UTF-8 text.
std::u16string utf16_of(const std::string& text);

std::string le16(std::uint16_t value);
std::string le32(std::uint32_t value);
std::string le64_double(double value);

// One record: type, length, payload.
std::string biff_record(std::uint16_t type, const std::string& payload);

// A text in one piece: 16-bit length, flags, characters (8-bit when every
// character is below U+0100, else 16-bit). `text` is UTF-8.
std::string biff_unicode(const std::string& text);

// The records of a BIFF8 workbook of one sheet.
struct BiffWorkbook {
  std::vector<std::string> globals;           // between the BOF and the BOUNDSHEET
  std::vector<std::string> after_sheet_list;  // SST and CONTINUE records, after the BOUNDSHEET
  std::vector<std::string> cells;             // records of the sheet, between its BOF and EOF
  std::uint16_t version = 0x0600;

  // The Workbook stream: BOF, globals, BOUNDSHEET, strings, EOF, then the sheet.
  std::string stream() const;
};

// Cell records.
std::string biff_number(std::uint16_t row, std::uint16_t column, double value);
std::string biff_rk(std::uint16_t row, std::uint16_t column, std::uint32_t rk);
std::string biff_mulrk(std::uint16_t row, std::uint16_t first_column,
                       const std::vector<std::uint32_t>& rks);
std::string biff_label(std::uint16_t row, std::uint16_t column, const std::string& text);
std::string biff_labelsst(std::uint16_t row, std::uint16_t column, std::uint32_t index);
std::string biff_boolerr(std::uint16_t row, std::uint16_t column, std::uint8_t value, bool error);

// A shared string with optional rich-text runs and phonetic block (filled with bytes).
struct SstString {
  std::string text;
  std::uint16_t runs = 0;
  std::uint32_t phonetic_bytes = 0;
};

// The SST record and its CONTINUE records, no payload longer than
// `max_payload`. A text reaching past a record's end goes on in the next,
// behind a flag byte; its parts alternate between 8-bit and 16-bit where
// the characters allow, and an 8-bit part ends early at a character above U+00FF.
std::vector<std::string> biff_sst(const std::vector<SstString>& strings, std::size_t max_payload);

// A compound file of the named streams under its root.
std::string build_compound_file(const std::vector<std::pair<std::string, std::string>>& streams);

}  // namespace lumetra::testing
