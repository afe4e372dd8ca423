// XLS (Excel 97 and later, BIFF8): the "Workbook" stream of a compound file.
// Its global part lists the sheets and holds the shared strings; each sheet
// is a part of its own, between a BOF and an EOF record, found at the stream
// offset that the sheet list gives. Dates are plain numbers there, counted
// from the workbook's epoch (1900, or 1904 when DATEMODE says so), which is
// exactly the serial number an order cell shows, so neither the epoch nor the
// number formats change a cell's text.


#include <cstring>
#include <fstream>
#include <optional>

#include "infrastructure/sheets/biff_records.h"
#include "infrastructure/sheets/cell_text.h"
#include "infrastructure/sheets/compound_file.h"
#include "infrastructure/sheets/row_assembler.h"
#include "infrastructure/sheets/sheet_limits.h"
#include "infrastructure/sheets/workbook_readers.h"

namespace lumetra::sheets {
namespace {

constexpr std::uint16_t BIFF8 = 0x0600;
constexpr std::uint16_t BIFF5 = 0x0500;
constexpr std::uint16_t GLOBALS = 0x0005;

const std::string ENCRYPTED_TEXT =
    "file được đặt mật khẩu (đã mã hoá), hãy mở bằng Excel, bỏ mật khẩu rồi nhập lại";
const std::string EXCEL95_TEXT =
    "file ở định dạng Excel 5.0/95 (BIFF5) cũ, hãy mở bằng Excel và lưu lại dạng .xls (Excel "
    "97-2003) "
    "hoặc .xlsx";
const std::string EARLY_EXCEL_TEXT =
    "file ở định dạng Excel 2.x-4.x rất cũ, hãy mở bằng Excel và lưu lại dạng .xlsx";
const std::string TOO_LONG_TEXT(CELL_TOO_LONG_TEXT);

std::unexpected<std::string> damaged(std::string_view why) {
  return std::unexpected("file XLS bị hỏng: " + std::string(why));
}

// The shared strings in one block of text.
struct StringTable {
  std::string text;
  std::vector<std::uint32_t> ends;  // the cap keeps offsets well inside 32 bits
  std::string_view operator[](std::size_t index) const {
    std::uint32_t begin = index == 0 ? 0 : ends[index - 1];
    return std::string_view(text).substr(begin, ends[index] - begin);
  }
};

struct Globals {
  std::optional<std::uint32_t> first_sheet;  // stream offset of its BOF
  StringTable strings;
};

std::expected<void, std::string> read_strings(BiffRecords& records, BiffRecord& sst,
                                              StringTable& strings, RowAssembler& counter) {
  if (sst.data.size() < 8) return damaged("bảng chuỗi dùng chung quá ngắn");
  std::uint32_t unique = biff_u32(sst.data, 4);
  ContinuedReader reader(records, sst, 8);
  std::string text;
  // Writers do not always count right: the table ends where its records end.
  for (std::uint32_t i = 0; i < unique; ++i) {
    auto end = reader.at_end();
    if (!end) return std::unexpected(end.error());
    if (*end) break;
    if (auto read = read_unicode_string(reader, text, MAX_CELL_CHARS, TOO_LONG_TEXT); !read) {
      return read;
    }
    if (auto counted = counter.count_shared_string(); !counted) return counted;
    std::uint64_t held =
        strings.text.size() + text.size() + (strings.ends.size() + 1) * sizeof(std::uint32_t);
    // The shared strings are the one part of an XLS kept whole in memory.
    if (held > MAX_SHARED_STRING_BYTES) {
      return std::unexpected(std::string(SHARED_STRINGS_TOO_LARGE_TEXT));
    }
    strings.text += text;
    strings.ends.push_back(static_cast<std::uint32_t>(strings.text.size()));
  }
  return {};
}

std::expected<std::uint16_t, std::string> bof_version(const BiffRecord& record) {
  if (record.data.size() < 4) return damaged("bản ghi mở đầu quá ngắn");
  return biff_u16(record.data, 0);
}

std::expected<Globals, std::string> read_globals(BiffRecords& records, RowAssembler& counter) {
  BiffRecord record;
  auto more = records.next(record);
  if (!more) return std::unexpected(more.error());
  if (!*more || record.type != BIFF_BOF) {
    if (*more && (record.type == 0x0009 || record.type == 0x0209 || record.type == 0x0409)) {
      return std::unexpected(EARLY_EXCEL_TEXT);
    }
    return damaged("luồng workbook không bắt đầu bằng bản ghi mở đầu");
  }
  auto version = bof_version(record);
  if (!version) return std::unexpected(version.error());
  if (*version == BIFF5) return std::unexpected(EXCEL95_TEXT);
  if (*version != BIFF8 || biff_u16(record.data, 2) != GLOBALS) {
    return damaged("phần đầu của workbook không đúng định dạng Excel 97-2003");
  }

  Globals globals;
  for (int depth = 1;;) {
    more = records.next(record);
    if (!more) return std::unexpected(more.error());
    if (!*more) return damaged("thiếu phần cuối của workbook");
    switch (record.type) {
      case BIFF_BOF:
        ++depth;
        break;
      case BIFF_EOF:
        if (--depth == 0) return globals;
        break;
      case BIFF_FILEPASS:
        return std::unexpected(ENCRYPTED_TEXT);
      case BIFF_BOUNDSHEET:
        if (record.data.size() < 6) return damaged("danh sách sheet hỏng");
        if (!globals.first_sheet) globals.first_sheet = biff_u32(record.data, 0);
        break;
      case BIFF_SST:
        if (auto read = read_strings(records, record, globals.strings, counter); !read) {
          return std::unexpected(read.error());
        }
        break;
      default:
        break;
    }
  }
}

const std::string BAD_CELL = "file XLS bị hỏng: bản ghi ô không hợp lệ";

bool is_cell_record(std::uint16_t type) {
  switch (type) {
    case BIFF_NUMBER:
    case BIFF_RK:
    case BIFF_MULRK:
    case BIFF_LABELSST:
    case BIFF_LABEL:
    case BIFF_RSTRING:
    case BIFF_BOOLERR:
    case BIFF_FORMULA:
    case BIFF_BLANK:
    case BIFF_MULBLANK:
      return true;
    default:
      return false;
  }
}

double rk_value(const std::string& data, std::size_t at) {
  return rk_number(biff_u32(data, at));
}

// The text of a LABEL, RSTRING or STRING record, which may go on in CONTINUE records.
ReadOutcome read_cell_text(BiffRecords& records, BiffRecord& record, std::size_t at,
                           std::string& text) {
  ContinuedReader reader(records, record, at);
  return read_unicode_string(reader, text, MAX_CELL_CHARS, TOO_LONG_TEXT);
}

// Reads the sheet part that starts at the current record position.
ReadOutcome read_sheet(BiffRecords& records, const StringTable& strings, RowAssembler& rows) {
  BiffRecord record;
  auto more = records.next(record);
  if (!more) return std::unexpected(more.error());
  if (!*more || record.type != BIFF_BOF) return damaged("danh sách sheet trỏ sai chỗ");

  std::optional<std::uint16_t> current_row;
  auto place = [&](std::uint16_t row) -> ReadOutcome {
    if (auto counted = rows.count_cell(); !counted) return counted;
    if (current_row == row) return {};
    current_row = row;
    return rows.begin_row(row);
  };
  // A formula whose text result follows in a STRING record.
  bool text_pending = false;
  std::uint16_t pending_row = 0, pending_column = 0;
  std::string text;

  for (int depth = 1;;) {
    more = records.next(record);
    if (!more) return std::unexpected(more.error());
    if (!*more) return damaged("thiếu phần cuối của sheet");
    const std::string& d = record.data;
    if (record.type == BIFF_BOF) {
      ++depth;  // a chart inside the sheet has its own part
      continue;
    }
    if (record.type == BIFF_EOF) {
      if (--depth == 0) break;
      continue;
    }
    if (depth > 1) continue;
    // Shared-formula and array records may stand between a formula and its text.
    if (is_cell_record(record.type)) text_pending = false;
    std::uint16_t row = d.size() >= 2 ? biff_u16(d, 0) : 0;
    std::uint16_t column = d.size() >= 4 ? biff_u16(d, 2) : 0;
    ReadOutcome added;
    switch (record.type) {
      case BIFF_DIMENSIONS:
        // The used range comes from the cells themselves; writers often get this one wrong.
        if (d.size() < 14) return damaged("bản ghi kích thước sheet quá ngắn");
        break;
      case BIFF_NUMBER: {
        if (d.size() < 14) return std::unexpected(BAD_CELL);
        double value;
        std::memcpy(&value, d.data() + 6, sizeof value);
        if (!(added = place(row))) break;
        added = rows.add_copy(column, number_text(value));
        break;
      }
      case BIFF_RK:
        if (d.size() < 10) return std::unexpected(BAD_CELL);
        if (!(added = place(row))) break;
        added = rows.add_copy(column, number_text(rk_value(d, 6)));
        break;
      case BIFF_MULRK: {
        if (d.size() < 6 || (d.size() - 6) % 6 != 0) return std::unexpected(BAD_CELL);
        std::size_t count = (d.size() - 6) / 6;
        for (std::size_t i = 0; i < count && added; ++i) {
          if (!(added = place(row))) break;
          added = rows.add_copy(static_cast<std::uint32_t>(column + i),
                                number_text(rk_value(d, 4 + 6 * i + 2)));
        }
        break;
      }
      case BIFF_LABELSST: {
        if (d.size() < 10) return std::unexpected(BAD_CELL);
        std::uint32_t index = biff_u32(d, 6);
        if (index >= strings.ends.size()) {
          return std::unexpected(std::string("ô trỏ tới chuỗi dùng chung không tồn tại"));
        }
        if (!(added = place(row))) break;
        added = rows.add_stable(column, strings[index]);
        break;
      }
      case BIFF_LABEL:
      case BIFF_RSTRING: {
        if (d.size() < 6) return std::unexpected(BAD_CELL);
        if (auto read = read_cell_text(records, record, 6, text); !read) return read;
        if (!(added = place(row))) break;
        added = rows.add_copy(column, text);
        break;
      }
      case BIFF_BOOLERR:
        if (d.size() < 8) return std::unexpected(BAD_CELL);
        if (!(added = place(row))) break;
        added = rows.add_copy(column, d[7] ? error_code_text(static_cast<std::uint8_t>(d[6]))
                                           : boolean_text(d[6] != 0));
        break;
      case BIFF_FORMULA: {
        if (d.size() < 20) return std::unexpected(BAD_CELL);
        // The cached result: a double, or a marker 0xFFFF in its top bytes
        // with the kind in its first byte.
        bool special =
            static_cast<unsigned char>(d[12]) == 0xFF && static_cast<unsigned char>(d[13]) == 0xFF;
        std::uint8_t kind = static_cast<std::uint8_t>(d[6]);
        if (special && kind == 0) {
          // The text follows in a STRING record.
          text_pending = true;
          pending_row = row;
          pending_column = column;
          break;
        }
        if (!(added = place(row))) break;
        if (!special) {
          double value;
          std::memcpy(&value, d.data() + 6, sizeof value);
          added = rows.add_copy(column, number_text(value));
        } else if (kind == 1) {
          added = rows.add_copy(column, boolean_text(d[8] != 0));
        } else if (kind == 2) {
          added = rows.add_copy(column, error_code_text(static_cast<std::uint8_t>(d[8])));
        } else {
          added = rows.add_copy(column, "");
        }
        break;
      }
      case BIFF_STRING: {
        if (!text_pending) break;
        text_pending = false;
        if (auto read = read_cell_text(records, record, 0, text); !read) return read;
        if (!(added = place(pending_row))) break;
        added = rows.add_copy(pending_column, text);
        break;
      }
      case BIFF_BLANK:
        added = rows.count_cell();
        break;
      case BIFF_MULBLANK:
        for (std::size_t i = 6; i + 2 <= d.size() && added; i += 2) added = rows.count_cell();
        break;
      default:
        break;
    }
    if (!added) return added;
  }
  rows.end_row();
  return {};
}

}  // namespace

ReadOutcome read_xls(const std::filesystem::path& path, SheetSink& sink) {
  auto file = CompoundFile::open(path);
  if (!file) {
    char first[2] = {};
    std::ifstream(path, std::ios::binary).read(first, sizeof first);
    if (is_early_excel(std::string_view(first, sizeof first)))
      return std::unexpected(EARLY_EXCEL_TEXT);
    return std::unexpected(std::move(file).error());
  }
  auto stream = file->root_stream("Workbook");
  if (!stream) return std::unexpected(std::move(stream).error());
  if (!*stream) {
    // An encrypted XLSX or XLSB is a compound file holding the encrypted package.
    if (file->has_root_entry("EncryptedPackage")) return std::unexpected(ENCRYPTED_TEXT);
    if (file->has_root_entry("Book")) return std::unexpected(EXCEL95_TEXT);
    return std::unexpected(std::string("file XLS không có phần workbook"));
  }
  BiffRecords records(std::move(**stream));
  RowAssembler rows(sink);
  auto globals = read_globals(records, rows);
  if (!globals) return std::unexpected(std::move(globals).error());
  if (!globals->first_sheet) return std::unexpected(std::string(NO_SHEET_TEXT));
  records.seek(*globals->first_sheet);
  return read_sheet(records, globals->strings, rows);
}

}  // namespace lumetra::sheets
