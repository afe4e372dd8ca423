/*
 * Writes spreadsheet files for tests, in CSV, XLSX, XLSB and XLS form, from rows of text or from
 * TestSheet cells. XLSX goes through libxlsxwriter, XLSB is assembled here record by record and
 * packed with libzip, and XLS is left to a Python script fed by a text file. Separate functions
 * build XLSX parts from raw XML and stream a part too large to hold in memory. Failures are
 * reported with ASSERT, which leaves only the function it stands in, so a caller goes on after a
 * failed write unless it checks.
 */
#include "support/order_files.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "infrastructure/sheets/cell_text.h"
#include "support/temp_dir.h"
#include "support/xls_builder.h"

#ifndef LUMETRA_FIXTURES_DIR
#error "LUMETRA_FIXTURES_DIR must name tests/fixtures"
#endif

namespace lumetra::testing {
namespace {

std::string fmt_double(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Quotes a field only if it contains a comma, a quote or a line break, and doubles the quotes
// inside: 5" box becomes "5"" box". Empty text stays empty, without quotes.
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// ---- XLSB records -------------------------------------------------------

void put_u32(std::string& out, std::uint32_t value) {
  // Lowest byte first, whatever the host's byte order: 0x0102 is written as 02 01 00 00.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The length in front counts UTF-16 units, not characters or bytes, so a character outside the
// basic plane counts as two. Each unit goes out low byte first: "Đ" (U+0110) gives 01 00 00 00 10
// 01.
void put_wide(std::string& out, const std::string& utf8) {
  std::u16string units = utf16_of(utf8);
  put_u32(out, static_cast<std::uint32_t>(units.size()));
  for (char16_t unit : units) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
}

// Type and payload size are both written seven bits at a time, lowest first, with the top bit set
// while more bytes follow. Type 129 becomes 81 01, and a size of 200 becomes C8 01. The loops test
// at the end so that a zero still produces its one byte, as row records (type 0) and empty
// payloads need.
void put_record(std::string& out, std::uint32_t type, const std::string& payload = {}) {
  do {
    unsigned char byte = type & 0x7F;
    type >>= 7;
    if (type) byte |= 0x80;
    out += static_cast<char>(byte);
  } while (type);
  std::uint32_t size = static_cast<std::uint32_t>(payload.size());
  do {
    unsigned char byte = size & 0x7F;
    size >>= 7;
    if (size) byte |= 0x80;
    out += static_cast<char>(byte);
  } while (size);
  out += payload;
}

// The eight bytes every cell record starts with. With style 0 for all cells, nothing in the file
// tells a date from a number.
std::string cell_header(std::uint32_t column) {
  std::string out;
  put_u32(out, column);
  put_u32(out, 0);  // style 0, no flags
  return out;
}

// The default type for .bin is that of the workbook, so the sheet and the shared strings need
// overrides. The XML declaration follows the opening of the raw string directly, since nothing may
// come before it in a document.
const char* CONTENT_TYPES_XLSB =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="bin" ContentType="application/vnd.ms-excel.sheet.binary.macroEnabled.main"/><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Override PartName="/xl/worksheets/sheet1.bin" ContentType="application/vnd.ms-excel.worksheet"/><Override PartName="/xl/sharedStrings.bin" ContentType="application/vnd.ms-excel.sharedStrings"/></Types>)";

const char* ROOT_RELS_XLSB =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.bin"/></Relationships>)";

// The targets are relative to the xl folder. rId1 is the id that the sheet entry in write_xlsb
// refers to, so the two have to change together.
const char* WORKBOOK_RELS_XLSB =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.bin"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.bin"/></Relationships>)";

}  // namespace

// Every row, the last included, ends with CR LF. Rows may differ in length, and an empty row gives
// an empty line.
void write_csv(const std::filesystem::path& path,
               const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i) text += ',';
      text += csv_field(row[i]);
    }
    text += "\r\n";
  }
  write_file(path, text);
}

// Packs the named byte strings into a new zip archive, in the order given. ZIP_TRUNCATE drops what
// an existing file at the path held.
void write_package(const std::filesystem::path& path,
                   const std::vector<std::pair<std::string, std::string>>& parts) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << "zip_open " << error;
  for (const auto& [name, bytes] : parts) {
    // The final 0 means libzip neither copies nor frees the bytes. It reads them during zip_close,
    // so the parts must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    ASSERT_NE(source, nullptr);
    zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0) << zip_strerror(archive);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
  }
  // This is where the data is compressed and the file written; the earlier calls only register the
  // entries.
  ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

namespace {

// Produces prefix, `count` times unit, then suffix, without holding it in memory.
struct RepeatedSource {
  std::string prefix;
  std::string unit;
  std::uint64_t count = 0;
  std::string suffix;
  std::uint64_t position = 0;  // bytes produced so far
  std::uint64_t total() const { return prefix.size() + unit.size() * count + suffix.size(); }

  // Fills the buffer piece by piece from wherever the last call stopped, possibly in the middle of
  // a unit. With prefix "ab", unit "xyz" and count 2, position 4 is offset 2 in the body, so the
  // next piece is "z", followed by a whole "xyz". At the end it returns 0, which libzip takes as
  // end of data.
  zip_int64_t read(char* out, zip_uint64_t size) {
    zip_uint64_t written = 0;
    const std::uint64_t body = unit.size() * count;
    while (written < size && position < total()) {
      std::uint64_t at = position;
      std::string_view piece;
      if (at < prefix.size()) {
        piece = std::string_view(prefix).substr(at);
      } else if ((at -= prefix.size()) < body) {
        piece = std::string_view(unit).substr(at % unit.size());
        piece = piece.substr(0, body - at);
      } else {
        piece = std::string_view(suffix).substr(at - body);
      }
      // Takes no more than the piece offers and no more than the buffer still has room for.
      std::size_t take = std::min<std::uint64_t>(piece.size(), size - written);
      std::memcpy(out + written, piece.data(), take);
      written += take;
      position += take;
    }
    return static_cast<zip_int64_t>(written);
  }
};

// The function libzip calls for each operation on the source, with the RepeatedSource as its
// state. Commands outside the list given for ZIP_SOURCE_SUPPORTS get -1.
zip_int64_t repeated_callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
  auto* source = static_cast<RepeatedSource*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      // Rewinds, so that the source produces the same bytes again if it is opened more than once.
      source->position = 0;
      return 0;
    case ZIP_SOURCE_READ:
      return source->read(static_cast<char*>(data), length);
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      // The full size is calculated, not measured, so it is known before a byte has been produced.
      st->size = source->total();
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return 2 * sizeof(int);
    case ZIP_SOURCE_FREE:
      // The state was created with new and belongs to the source from the moment the source
      // exists; it is deleted here and nowhere else.
      delete source;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      return -1;
  }
}

// Turns the text results of the "NA()" formulas in the sheet parts into error results.
void mark_formula_results_as_errors(const std::filesystem::path& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), 0, &error);
  ASSERT_NE(archive, nullptr);
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    std::string name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    if (!name.starts_with("xl/worksheets/sheet")) continue;
    zip_stat_t stat;
    ASSERT_EQ(zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat), 0);
    // The buffer gets the uncompressed size from the entry's statistics, so one read must deliver
    // the entire part.
    std::string xml(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(zip_fread(file, xml.data(), xml.size()), static_cast<zip_int64_t>(xml.size()));
    zip_fclose(file);
    const std::string from = "t=\"str\"><f>NA()</f>", to = "t=\"e\"><f>NA()</f>";
    // The replacement does not contain the searched text, so the search can resume at the same
    // position and still comes to an end.
    for (auto at = xml.find(from); at != std::string::npos; at = xml.find(from, at)) {
      xml.replace(at, from.size(), to);
    }
    // libzip reads the new content only in zip_close, when xml no longer exists. The final 1
    // passed to zip_source_buffer hands the copy over to be released with free, which is why it
    // comes from malloc.
    void* copy = std::malloc(xml.size());
    std::memcpy(copy, xml.data(), xml.size());
    zip_source_t* source = zip_source_buffer(archive, copy, xml.size(), 1);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(zip_file_replace(archive, static_cast<zip_uint64_t>(i), source, 0), 0);
  }
  ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

}  // namespace

// Writes the ordinary parts first, then reopens the archive and appends the huge one, whose bytes
// are prefix, count times unit, and suffix. A part of the same name in the list is left out, so
// the archive holds that name once.
void write_package_with_huge_part(const std::filesystem::path& path,
                                  const std::vector<std::pair<std::string, std::string>>& parts,
                                  const std::string& huge_name, const std::string& prefix,
                                  const std::string& unit, std::uint64_t count,
                                  const std::string& suffix) {
  std::vector<std::pair<std::string, std::string>> others;
  for (const auto& part : parts) {
    if (part.first != huge_name) others.push_back(part);
  }
  write_package(path, others);
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), 0, &error);
  ASSERT_NE(archive, nullptr);
  // Not deleted in this function: the source created next takes it over and frees it through its
  // callback.
  auto* state = new RepeatedSource{prefix, unit, count, suffix};
  zip_source_t* source = zip_source_function(archive, repeated_callback, state);
  ASSERT_NE(source, nullptr);
  zip_int64_t index = zip_file_add(archive, huge_name.c_str(), source, 0);
  ASSERT_GE(index, 0) << zip_strerror(archive);
  // Level 1 is deflate's fastest, against level 9 for the ordinary parts; repeated units shrink
  // well even so.
  zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
  ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

// The empty sheet that xlsx_parts supplies is dropped for having the same name. The prefix
// therefore has to contain the sheet's whole opening XML, and the suffix its closing tags.
void write_xlsx_with_huge_sheet(const std::filesystem::path& path, const std::string& prefix,
                                const std::string& unit, std::uint64_t count,
                                const std::string& suffix) {
  write_package_with_huge_part(path, xlsx_parts(""), "xl/worksheets/sheet1.xml", prefix, unit,
                               count, suffix);
}

// Builds the parts of a one-sheet workbook named "Orders". Both arguments are inserted as raw XML
// without escaping: row elements for sheetData, string items for sst. This lets a test write cells
// that a library would not produce.
std::vector<std::pair<std::string, std::string>> xlsx_parts(const std::string& sheet_data,
                                                            const std::string& shared_strings) {
  std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml",
       R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/></Types>)"},
      {"_rels/.rels",
       R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
      {"xl/workbook.xml",
       R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Orders" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)" +
           std::string(
               shared_strings.empty()
                   ? ""
                   : R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)") +
           "</Relationships>"},
      {"xl/worksheets/sheet1.xml",
       R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
           sheet_data + "</sheetData></worksheet>"},
  };
  // Must agree with the condition in the relationships above: the part and the reference to it are
  // either both there or both absent.
  if (!shared_strings.empty()) {
    parts.emplace_back(
        "xl/sharedStrings.xml",
        R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
            shared_strings + "</sst>");
  }
  return parts;
}

// Writes the sheet and then the extra ones, in that order, under the library's default sheet
// names. For a macro workbook it first puts a vbaProject.bin of 512 zero bytes next to the output
// file; the file stays there afterwards.
void write_xlsx(const std::filesystem::path& path, const TestSheet& sheet, bool macro_enabled,
                const std::vector<TestSheet>& more) {
  std::filesystem::path macro = path.parent_path() / "vbaProject.bin";
  if (macro_enabled) write_file(macro, std::string(512, '\0'));
  lxw_workbook* workbook = workbook_new(path.c_str());
  ASSERT_NE(workbook, nullptr);
  lxw_format* date_format = workbook_add_format(workbook);
  format_set_num_format(date_format, "yyyy-mm-dd");
  bool has_errors = false;
  auto fill = [&](const TestSheet& content) {
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, nullptr);
    for (std::size_t r = 0; r < content.rows.size(); ++r) {
      for (std::size_t c = 0; c < content.rows[r].size(); ++c) {
        const TestCell& cell = content.rows[r][c];
        // Indexes into rows are shifted by the sheet's first row and column: with first_row 3,
        // rows[0] lands in row index 3, counted from 0.
        auto row = static_cast<lxw_row_t>(content.first_row + r);
        auto column = static_cast<lxw_col_t>(content.first_column + c);
        switch (cell.kind) {
          case TestCell::Kind::Empty:
            // Nothing is written, so the cell is absent from the file rather than present and
            // blank.
            break;
          case TestCell::Kind::Text:
            worksheet_write_string(worksheet, row, column, cell.text.c_str(), nullptr);
            break;
          case TestCell::Kind::Number:
            worksheet_write_number(worksheet, row, column, cell.number, nullptr);
            break;
          case TestCell::Kind::Date:
            // The same number as in the case above; the format alone makes it a date.
            worksheet_write_number(worksheet, row, column, cell.number, date_format);
            break;
          case TestCell::Kind::Boolean:
            worksheet_write_boolean(worksheet, row, column, cell.boolean, nullptr);
            break;
          case TestCell::Kind::Error:
            // libxlsxwriter writes a formula's cached error as text; the cell
            // type is made an error once the package is written.
            worksheet_write_formula_str(worksheet, row, column, "=NA()", nullptr,
                                        std::string(sheets::error_code_text(cell.error)).c_str());
            has_errors = true;
            break;
        }
      }
    }
  };
  fill(sheet);
  for (const auto& extra : more) fill(extra);
  if (macro_enabled) {
    // The library reads the macro file when the workbook is closed, so it has to exist until then.
    ASSERT_EQ(workbook_add_vba_project(workbook, macro.c_str()), LXW_NO_ERROR);
  }
  // Closing writes the package and frees the workbook. Error cells can be corrected only
  // afterwards, in the finished file.
  ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
  if (has_errors) mark_formula_results_as_errors(path);
}

// Builds the sheet, shared string and workbook streams in memory and packs them last. The sheet
// comes first because writing its cells is what collects the shared strings.
void write_xlsb(const std::filesystem::path& path, const TestSheet& sheet) {
  std::map<std::string, std::uint32_t> string_index;
  std::vector<std::string> strings;
  std::string data;
  put_record(data, 129);  // begin sheet
  put_record(data, 145);  // begin sheet data
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    std::string header;
    put_u32(header, static_cast<std::uint32_t>(sheet.first_row + r));
    header += std::string(13, '\0');  // height, flags and spans: not read
    put_record(data, 0, header);
    for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
      const TestCell& cell = sheet.rows[r][c];
      // Made for empty cells too, but then dropped, since no record is written for them.
      std::string payload = cell_header(static_cast<std::uint32_t>(sheet.first_column + c));
      switch (cell.kind) {
        case TestCell::Kind::Empty:
          break;
        case TestCell::Kind::Text: {
          // Every other text inline, to cover both cell forms.
          if (c % 2 == 1) {
            put_wide(payload, cell.text);
            put_record(data, 6, payload);
            break;
          }
          // Repeated text keeps the index of its first use: "A", "B", "A" in even columns give 0,
          // 1, 0, and the table holds two strings.
          auto [it, added] = string_index.try_emplace(cell.text, strings.size());
          if (added) strings.push_back(cell.text);
          put_u32(payload, it->second);
          put_record(data, 7, payload);
          break;
        }
        case TestCell::Kind::Number:
        case TestCell::Kind::Date: {
          double value = cell.number;
          // Small whole numbers go in the compact integer form, as spreadsheets write them.
          if (value == static_cast<std::int32_t>(value) && std::abs(value) < (1 << 29)) {
            // The value sits in the upper 30 bits, and bit 1 marks it as an integer: 5 becomes 22,
            // and -1 becomes 0xFFFFFFFE. Thirty signed bits are the reason for the limit of 2^29;
            // 536'870'911 still fits.
            put_u32(payload,
                    (static_cast<std::uint32_t>(static_cast<std::int32_t>(value)) << 2) | 2);
            put_record(data, 2, payload);
          } else {
            char bytes[8];
            // All other numbers, fractions among them, are stored as the eight bytes of the
            // double, in the host's byte order.
            std::memcpy(bytes, &value, 8);
            payload.append(bytes, 8);
            put_record(data, 5, payload);
          }
          break;
        }
        case TestCell::Kind::Boolean:
          payload += static_cast<char>(cell.boolean ? 1 : 0);
          put_record(data, 4, payload);
          break;
        case TestCell::Kind::Error:
          payload += static_cast<char>(cell.error);
          put_record(data, 3, payload);
          break;
      }
    }
  }
  put_record(data, 146);  // end sheet data
  put_record(data, 130);  // end sheet

  std::string sst;
  std::string counts;
  put_u32(counts, static_cast<std::uint32_t>(strings.size()));
  put_u32(counts, static_cast<std::uint32_t>(strings.size()));
  put_record(sst, 159, counts);
  // Written in the order of their indexes, because a cell refers to a string by its position in
  // this table.
  for (const auto& text : strings) {
    std::string item(1, '\0');
    put_wide(item, text);
    put_record(sst, 19, item);
  }
  put_record(sst, 160);

  std::string workbook;
  put_record(workbook, 131);  // begin book
  put_record(workbook, 143);  // begin sheet list
  std::string bundle;
  put_u32(bundle, 0);  // visible
  put_u32(bundle, 1);  // tab id
  // Names the relationship that leads to sheet1.bin; the sheet's visible name follows it.
  put_wide(bundle, "rId1");
  put_wide(bundle, "Orders");
  put_record(workbook, 156, bundle);
  put_record(workbook, 144);  // end sheet list
  put_record(workbook, 132);  // end book

  // The string part is written even when no text was shared, because the relationships and content
  // types name it in any case.
  write_package(path, {{"[Content_Types].xml", CONTENT_TYPES_XLSB},
                       {"_rels/.rels", ROOT_RELS_XLSB},
                       {"xl/workbook.bin", workbook},
                       {"xl/_rels/workbook.bin.rels", WORKBOOK_RELS_XLSB},
                       {"xl/worksheets/sheet1.bin", data},
                       {"xl/sharedStrings.bin", sst}});
}

// Describes the cells in a text file and lets a Python script turn it into the XLS file, so the
// tests need python3 at the path used below.
void write_xls(const std::filesystem::path& path, const TestSheet& sheet) {
  // One line per cell for the writer script: row, column, kind, value.
  std::string cells;
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
      const TestCell& cell = sheet.rows[r][c];
      std::string kind;
      std::string value;
      switch (cell.kind) {
        case TestCell::Kind::Empty:
          // Continues with the next cell instead of leaving the switch, because the code after it
          // would add a line.
          continue;
        case TestCell::Kind::Text:
          kind = "text", value = cell.text;
          break;
        case TestCell::Kind::Number:
          kind = "number", value = fmt_double(cell.number);
          break;
        case TestCell::Kind::Date:
          kind = "date", value = fmt_double(cell.number);
          break;
        case TestCell::Kind::Boolean:
          kind = "boolean", value = cell.boolean ? "1" : "0";
          break;
        case TestCell::Kind::Error:
          kind = "error", value = std::to_string(cell.error);
          break;
      }
      // Tabs separate the fields and a newline ends the cell. Values are not escaped, so text
      // given to this function must contain neither.
      cells += std::to_string(sheet.first_row + r) + "\t" + std::to_string(sheet.first_column + c) +
               "\t" + kind + "\t" + value + "\n";
    }
  }
  // Lies next to the output: orders.xls gets orders.xls.cells.
  std::filesystem::path spec = path.string() + ".cells";
  write_file(spec, cells);
  // The single quotes keep paths with spaces together as one shell argument.
  std::string command = "/usr/bin/python3 '" LUMETRA_FIXTURES_DIR "/sheets/write_xls.py' '" +
                        spec.string() + "' '" + path.string() + "'";
  // On a failed script the function returns here, before the removal, so the cell description
  // remains on disk and the message shows the command.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::filesystem::remove(spec);
}

}  // namespace lumetra::testing
