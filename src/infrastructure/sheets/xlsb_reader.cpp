// XLSB: the same package as XLSX, with the workbook, the shared strings and
// the sheets in binary records. A record is a type and a size, each a
// little-endian number of 7-bit groups (the high bit says another follows),
// then the payload.

#include <cstring>
#include <vector>

#include "infrastructure/sheets/cell_text.h"
#include "infrastructure/sheets/little_endian.h"
#include "infrastructure/sheets/package_parts.h"
#include "infrastructure/sheets/row_assembler.h"
#include "infrastructure/sheets/string_table.h"
#include "infrastructure/sheets/workbook_readers.h"

namespace lumetra::sheets {
namespace {

// Record types read here.
enum : std::uint32_t {
  // The numbering carries meaning: read_sheet takes 1 to 18 as cells by a range test and turns 12
  // to 18 into 1 to 7 by subtraction, so the SHORT_ values must stay in the order of their CELL_
  // counterparts.
  ROW_HEADER = 0,
  CELL_BLANK = 1,
  CELL_RK = 2,
  CELL_ERROR = 3,
  CELL_BOOL = 4,
  CELL_REAL = 5,
  CELL_STRING = 6,
  CELL_SHARED_STRING = 7,
  FORMULA_STRING = 8,
  FORMULA_NUMBER = 9,
  FORMULA_BOOL = 10,
  FORMULA_ERROR = 11,
  SHORT_BLANK = 12,
  SHORT_RK = 13,
  SHORT_ERROR = 14,
  SHORT_BOOL = 15,
  SHORT_REAL = 16,
  SHORT_STRING = 17,
  SHORT_SHARED_STRING = 18,
  SHARED_STRING_ITEM = 19,
  BUNDLE_SHEET = 156,
};

// Four 7-bit groups can announce up to 268,435,455 bytes. The cap of 16 MiB is tested before the
// payload is resized, so a damaged size cannot claim that much memory.
constexpr std::uint32_t MAX_RECORD_SIZE = 16u << 20;

// Unread bytes lie in buffer_ from begin_ up to end_, and both byte() and the payload copy in
// next() consume them from there. The two being equal means that a refill is due; equal after a
// refill means the part has ended.
class RecordReader {
 public:
  explicit RecordReader(ZipEntryStream stream) : stream_(std::move(stream)) {}

  // The next record; false at the end of the part.
  std::expected<bool, std::string> next(std::uint32_t& type, std::string& payload) {
    int first = 0;
    if (auto got = byte(first); !got) return std::unexpected(std::move(got).error());
    // Only here is the end of the part a normal end, since no byte of a record has been taken.
    // Once a type has begun, running out of bytes is an error.
    if (first < 0) return false;
    type = static_cast<std::uint32_t>(first & 0x7F);
    if (first & 0x80) {
      int second = 0;
      if (auto got = byte(second); !got) return std::unexpected(std::move(got).error());
      if (second < 0) return truncated();
      // A two-byte type puts its low group first: 0x9C 0x01 gives 0x1C + (1 << 7) = 156, which is
      // BUNDLE_SHEET.
      type |= static_cast<std::uint32_t>(second & 0x7F) << 7;
    }
    std::uint32_t size = 0;
    // The size takes one to four bytes, low group first: 0x90 0x03 gives 16 + 3 * 128 = 400. The
    // loop stops after the fourth byte whatever its high bit says.
    for (int i = 0; i < 4; ++i) {
      int part = 0;
      if (auto got = byte(part); !got) return std::unexpected(std::move(got).error());
      if (part < 0) return truncated();
      size |= static_cast<std::uint32_t>(part & 0x7F) << (7 * i);
      if (!(part & 0x80)) break;
    }
    if (size > MAX_RECORD_SIZE) {
      return std::unexpected(std::string("file có bản ghi quá lớn, không đọc"));
    }
    payload.resize(size);
    std::size_t filled = 0;
    while (filled < size) {
      // A payload may straddle refills, so it is copied in pieces, each limited to what the buffer
      // still holds. A size of zero skips the loop and leaves an empty payload.
      if (begin_ == end_) {
        if (auto got = refill(); !got) return std::unexpected(std::move(got).error());
        if (begin_ == end_) return truncated();
      }
      std::size_t take = std::min<std::size_t>(size - filled, end_ - begin_);
      std::memcpy(payload.data() + filled, buffer_.data() + begin_, take);
      begin_ += take;
      filled += take;
    }
    return true;
  }

 private:
  static std::unexpected<std::string> truncated() {
    return std::unexpected(std::string("file bị cắt cụt giữa một bản ghi"));
  }
  // Overwrites the buffer from its start, so it may be called only when begin_ has reached end_. A
  // read of 0 bytes leaves both at zero, which callers take as the end of the part.
  std::expected<void, std::string> refill() {
    auto got = stream_.read(buffer_.data(), buffer_.size());
    if (!got) return std::unexpected(std::move(got).error());
    begin_ = 0;
    end_ = *got;
    return {};
  }
  // The next byte, or -1 at the end.
  std::expected<void, std::string> byte(int& out) {
    if (begin_ == end_) {
      if (auto got = refill(); !got) return got;
      if (begin_ == end_) {
        out = -1;
        return {};
      }
    }
    // Without the unsigned cast, a byte such as 0xFF could become -1 where char is signed and be
    // mistaken for the end.
    out = static_cast<unsigned char>(buffer_[begin_++]);
    return {};
  }

  ZipEntryStream stream_;
  std::vector<char> buffer_ = std::vector<char>(1 << 18);
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// Does no bounds check: the caller must have made sure that four bytes are present at `at`.
std::uint32_t u32(const std::string& bytes, std::size_t at) {
  return le_u32(bytes.data() + at);
}

// A length-prefixed UTF-16 text at `at`; false when it does not fit. A count of
// 0xFFFFFFFF (a missing text where one may be missing) reads as empty.
bool wide_string(const std::string& bytes, std::size_t& at, std::string& out) {
  if (at + 4 > bytes.size()) return false;
  std::uint32_t units = u32(bytes, at);
  at += 4;
  out.clear();
  if (units == 0xFFFFFFFF) return true;
  // Dividing the bytes left, rather than doubling the count, keeps a huge count from overflowing.
  // With 12 bytes and `at` starting at 0, 8 remain after the prefix, so 4 units fit and 5 are
  // refused.
  if (units > (bytes.size() - at) / 2) return false;
  append_utf16le_as_utf8(out, reinterpret_cast<const unsigned char*>(bytes.data()) + at, units);
  at += std::size_t{units} * 2;
  return true;
}

// The reader's stream keeps a pointer to the archive, so the archive must stay in place for as
// long as the reader is used.
std::expected<RecordReader, std::string> open_records(ZipArchive& archive, std::string_view part) {
  auto stream = archive.open_entry(part);
  if (!stream) return std::unexpected(std::move(stream).error());
  return RecordReader(std::move(*stream));
}

const std::string BAD_RECORD = "file có bản ghi ô không hợp lệ";

// Walks the sheet's records once, in order. The shared strings must be complete beforehand,
// because each index is resolved as soon as its cell is met.
ReadOutcome read_sheet(RecordReader& records, RowAssembler& rows,
                       const SharedStringTable& strings) {
  std::uint32_t type = 0;
  std::string payload;
  std::string text;
  for (;;) {
    auto more = records.next(type, payload);
    if (!more) return std::unexpected(std::move(more).error());
    if (!*more) break;
    if (type == ROW_HEADER) {
      if (payload.size() < 4) return std::unexpected(BAD_RECORD);
      // The stored row number goes on unchanged; the XLSX reader subtracts 1 from its own first,
      // so begin_row counts rows from zero in both.
      if (auto begun = rows.begin_row(u32(payload, 0)); !begun) return begun;
      continue;
    }
    if (type > SHORT_SHARED_STRING) continue;
    // Counting comes before the kind is looked at, so blank cells count too although they add
    // nothing to the row.
    if (auto counted = rows.count_cell(); !counted) return counted;
    bool is_short = type >= SHORT_BLANK;
    // Full cells hold their column in the first four bytes and their value from byte 8. Short
    // cells store no column: the assembler supplies the next one, and the value starts at byte 4.
    std::size_t at = is_short ? 4 : 8;
    if (payload.size() < at) return std::unexpected(BAD_RECORD);
    std::uint32_t column = is_short ? rows.next_column() : u32(payload, 0);
    // Folds short types onto the full ones so that one switch serves both: SHORT_REAL gives 16 -
    // 12 + 1 = 5, CELL_REAL. Formula types pass through unchanged, and only their stored result is
    // read.
    std::uint32_t kind = is_short ? type - SHORT_BLANK + CELL_BLANK : type;
    auto need = [&](std::size_t bytes) { return payload.size() >= at + bytes; };
    ReadOutcome added;
    switch (kind) {
      case CELL_BLANK:
        continue;
      case CELL_RK:
        if (!need(4)) return std::unexpected(BAD_RECORD);
        added = rows.add_copy(column, number_text(rk_number(u32(payload, at))));
        break;
      case CELL_ERROR:
      case FORMULA_ERROR:
        if (!need(1)) return std::unexpected(BAD_RECORD);
        added = rows.add_copy(column, error_code_text(static_cast<std::uint8_t>(payload[at])));
        break;
      case CELL_BOOL:
      case FORMULA_BOOL:
        if (!need(1)) return std::unexpected(BAD_RECORD);
        added = rows.add_copy(column, boolean_text(payload[at] != 0));
        break;
      case CELL_REAL:
      case FORMULA_NUMBER: {
        if (!need(8)) return std::unexpected(BAD_RECORD);
        double value;
        // Copied rather than read through a cast pointer, since the payload offset need not be
        // aligned for a double.
        std::memcpy(&value, payload.data() + at, sizeof value);
        added = rows.add_copy(column, number_text(value));
        break;
      }
      case CELL_STRING:
      case FORMULA_STRING:
        // wide_string checks the bounds itself, so need() is not called here. It also moves `at`
        // past the text.
        if (!wide_string(payload, at, text)) return std::unexpected(BAD_RECORD);
        added = rows.add_copy(column, text);
        break;
      case CELL_SHARED_STRING: {
        if (!need(4)) return std::unexpected(BAD_RECORD);
        std::uint32_t index = u32(payload, at);
        if (index >= strings.size()) {
          return std::unexpected(std::string("ô trỏ tới chuỗi dùng chung không tồn tại"));
        }
        // The table is not changed during the sheet pass and outlives it, so its text can be
        // handed over as stable. The other cases pass temporaries or `text`, which the next string
        // cell overwrites, and therefore use add_copy.
        added = rows.add_stable(column, strings[index]);
        break;
      }
      default:
        continue;
    }
    if (!added) return added;
  }
  // No record handled above closes a row, so the last one has to be closed once the records run
  // out.
  rows.end_row();
  return {};
}

}  // namespace

ReadOutcome read_xlsb(const std::filesystem::path& path, SheetSink& sink) {
  auto archive = ZipArchive::open(path);
  if (!archive) return std::unexpected(std::move(archive).error());
  auto workbook = find_workbook_part(*archive, "xl/workbook.bin");
  if (!workbook) return std::unexpected(std::move(workbook).error());

  std::uint32_t type = 0;
  std::string payload;
  std::optional<std::string> first_sheet_id;
  {
    // The block ends this reader's life, with its stream and buffer, before the next parts are
    // opened.
    auto records = open_records(*archive, *workbook);
    if (!records) return std::unexpected(std::move(records).error());
    for (;;) {
      auto more = records->next(type, payload);
      if (!more) return std::unexpected(std::move(more).error());
      if (!*more) break;
      if (type != BUNDLE_SHEET) continue;
      std::size_t at = 8;  // visibility and tab id
      std::string id;
      if (!wide_string(payload, at, id)) {
        return std::unexpected(std::string("file có danh sách sheet hỏng"));
      }
      // Only the first sheet is wanted, so the rest of the workbook part is left unread.
      first_sheet_id = std::move(id);
      break;
    }
  }
  if (!first_sheet_id) return std::unexpected(std::string(NO_SHEET_TEXT));
  auto rels = read_relationships(*archive, *workbook);
  if (!rels) return std::unexpected(std::move(rels).error());
  auto sheet = rels->find(*first_sheet_id);
  if (sheet == rels->end()) {
    return std::unexpected(std::string("file không chỉ ra phần dữ liệu của sheet đầu tiên"));
  }

  RowAssembler rows(sink);
  SharedStringTable strings;
  // A workbook may have no shared strings. The table then stays empty, and a cell that points into
  // it fails the index check in read_sheet.
  if (auto part = find_target_by_type(*rels, "sharedStrings")) {
    auto records = open_records(*archive, *part);
    if (!records) return std::unexpected(std::move(records).error());
    std::string text;
    for (;;) {
      auto more = records->next(type, payload);
      if (!more) return std::unexpected(std::move(more).error());
      if (!*more) break;
      if (type != SHARED_STRING_ITEM) continue;
      std::size_t at = 1;  // rich-text and phonetic flags
      if (!wide_string(payload, at, text)) {
        return std::unexpected(std::string("file có bảng chuỗi dùng chung hỏng"));
      }
      // Counted by the same assembler that counts the cells, and before the text is stored, so a
      // refused string is never added.
      if (auto counted = rows.count_shared_string(); !counted) return counted;
      if (auto added = strings.add(text); !added) return added;
    }
  }

  auto records = open_records(*archive, sheet->second.target);
  if (!records) return std::unexpected(std::move(records).error());
  return read_sheet(*records, rows, strings);
}

}  // namespace lumetra::sheets
