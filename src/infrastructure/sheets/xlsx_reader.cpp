// XLSX and XLSM: the workbook part lists the sheets, its relationships name
// the first sheet's part and the shared strings; the sheet is streamed.

#include <charconv>
#include <optional>
#include <vector>

#include "infrastructure/sheets/cell_text.h"
#include "infrastructure/sheets/package_parts.h"
#include "infrastructure/sheets/row_assembler.h"
#include "infrastructure/sheets/string_table.h"
#include "infrastructure/sheets/workbook_readers.h"
#include "infrastructure/sheets/xml_stream.h"

namespace lumetra::sheets {
namespace {

// The relationship id of the first sheet; the others are never read.
class WorkbookHandler : public XmlHandler {
 public:
  // Stays empty when no sheet is listed. A sheet without an id gives an empty string instead, so
  // the two cases lead to different checks in read_xlsx.
  std::optional<std::string> first_sheet_id;
  void start(std::string_view name, const char** attributes) override {
    if (name != "sheet" || first_sheet_id) return;
    // find_attribute ignores the prefix but compares the whole remaining name, so "r:id" matches
    // while "sheetId" does not.
    const char* id = find_attribute(attributes, "id");
    first_sheet_id.emplace(id ? id : "");
  }
  void end(std::string_view) override {}
};

// The shared-string table, gathered from its XML part.
class SharedStrings : public XmlHandler {
 public:
  // Holds a reference to the assembler's counter, so strings and cells add up to one total and the
  // assembler must outlive this object.
  explicit SharedStrings(std::uint64_t& cell_count) : cell_count_(cell_count) {}

  std::size_t size() const { return table_.size(); }
  std::string_view at(std::size_t index) const { return table_[index]; }

  // Text is kept only from a t inside an si and outside any rPh. A rich-text item has several t
  // elements; their pieces run together, since the string is finished only when the si closes.
  void start(std::string_view name, const char**) override {
    if (name == "si") {
      in_item_ = true;
    } else if (name == "rPh") {
      ++in_phonetic_;  // readings shown above East Asian text are not part of the value
    } else if (name == "t" && in_item_ && in_phonetic_ == 0) {
      in_text_ = true;
    }
  }
  void end(std::string_view name) override {
    if (name == "t") {
      in_text_ = false;
    } else if (name == "rPh") {
      --in_phonetic_;
    } else if (name == "si") {
      in_item_ = false;
      // Called for an empty si as well, so that each item takes a place in the table and later
      // indices still point to the right string.
      fail_with(table_.finish_string());
      if (++cell_count_ > MAX_CELLS) {
        failure = "file có quá nhiều chuỗi (hơn " + std::to_string(MAX_CELLS) + "), không đọc tiếp";
      }
    }
  }
  void text(std::string_view chars) override {
    if (in_text_) fail_with(table_.append(chars));
  }

 private:
  // Keeps the first failure, so that a later one does not replace the message nearest the cause.
  void fail_with(ReadOutcome outcome) {
    if (!outcome && failure.empty()) failure = std::move(outcome).error();
  }

  std::uint64_t& cell_count_;
  SharedStringTable table_;
  bool in_item_ = false;
  bool in_text_ = false;
  int in_phonetic_ = 0;
};

// Accepts a whole decimal number with optional spaces around it: " 12 " gives 12, while "", "-1",
// "12a" and a number beyond 64 bits are refused. After a refusal `value` is not to be used, as
// "12a" has already stored 12.
bool parse_index(std::string_view text, std::uint64_t& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && !text.empty();
}

// A c element resets the state, v or the t elements inside is gather characters in value_, and the
// closing c converts them by type. Nothing reaches the row before that, because the text may
// arrive in several pieces.
class SheetHandler : public XmlHandler {
 public:
  SheetHandler(RowAssembler& rows, const SharedStrings& strings) : rows_(rows), strings_(strings) {}

  void start(std::string_view name, const char** attributes) override {
    if (name == "c") {
      start_cell(attributes);
    } else if (name == "v") {
      if (in_cell_) {
        in_value_ = true;
        value_.clear();
      }
    } else if (name == "is") {
      if (in_cell_) {
        in_inline_ = true;
        // Set on opening, so an inline string without any text still yields a cell with empty
        // text. value_ is cleared here and not at each t, which lets rich-text runs join.
        has_value_ = true;
        value_.clear();
      }
    } else if (name == "t") {
      if (in_inline_ && in_phonetic_ == 0) in_value_ = true;
    } else if (name == "rPh") {
      ++in_phonetic_;
    } else if (name == "row") {
      start_row(attributes);
    }
  }

  void end(std::string_view name) override {
    if (name == "v") {
      // An empty v counts as a value too; only a cell with neither v nor is stays without one.
      if (in_value_) has_value_ = true;
      in_value_ = false;
    } else if (name == "t") {
      if (in_inline_) in_value_ = false;
    } else if (name == "rPh") {
      --in_phonetic_;
    } else if (name == "is") {
      in_inline_ = false;
    } else if (name == "c") {
      end_cell();
    } else if (name == "row") {
      rows_.end_row();
    }
  }

  void text(std::string_view chars) override {
    // Characters outside a wanted v or t are dropped, such as the formula text in an f element.
    if (!in_value_) return;
    // Checked as it grows, so a huge text is refused before it is held.
    if (value_.size() + chars.size() > MAX_CELL_BYTES) {
      failure = CELL_TOO_LONG_TEXT;
      return;
    }
    value_.append(chars);
  }

 private:
  void fail_with(ReadOutcome outcome) {
    if (!outcome && failure.empty()) failure = std::move(outcome).error();
  }

  void start_row(const char** attributes) {
    // A row without an r attribute takes the position the assembler expects next.
    std::uint64_t row = rows_.next_row();
    if (const char* r = find_attribute(attributes, "r")) {
      std::uint64_t number = 0;
      // Zero is refused because rows are numbered from 1 in the file: "1" becomes row 0 below, and
      // 0 would wrap round to the largest 64-bit number.
      if (!parse_index(r, number) || number == 0) {
        failure = "số dòng không hợp lệ trong sheet";
        return;
      }
      row = number - 1;
    }
    fail_with(rows_.begin_row(row));
  }

  void start_cell(const char** attributes) {
    fail_with(rows_.count_cell());
    in_cell_ = true;
    has_value_ = false;
    value_.clear();
    // The default for a cell without a reference; where r is present, parse_cell_reference
    // replaces it.
    column_ = rows_.next_column();
    if (const char* r = find_attribute(attributes, "r")) {
      if (!parse_cell_reference(r, column_)) failure = "tham chiếu ô không hợp lệ trong sheet";
    }
    type_ = cell_type(find_attribute(attributes, "t"));
  }

  enum class CellType { Number, Shared, Boolean, Error, Text };
  static CellType cell_type(const char* stored) {
    // A missing t attribute means a number, the same as "n".
    std::string_view type = stored ? std::string_view(stored) : std::string_view("n");
    if (type == "s") return CellType::Shared;
    if (type == "n") return CellType::Number;
    if (type == "b") return CellType::Boolean;
    if (type == "e") return CellType::Error;
    return CellType::Text;  // "str", "inlineStr" and "d" (an ISO date text)
  }

  void end_cell() {
    in_cell_ = false;
    // Cells that carry only formatting end here and add nothing to the row.
    if (!has_value_) return;
    if (type_ == CellType::Shared) {
      std::uint64_t index = 0;
      // The text must parse before the comparison means anything. With 3 strings in the table,
      // index 2 is the last one accepted.
      if (!parse_index(value_, index) || index >= strings_.size()) {
        failure = "ô trỏ tới chuỗi dùng chung không tồn tại";
        return;
      }
      fail_with(rows_.add_stable(column_, strings_.at(index)));
    } else if (type_ == CellType::Boolean) {
      // Anything other than these two spellings, "0" and empty text included, reads as false.
      bool value = value_ == "1" || value_ == "true";
      fail_with(rows_.add_copy(column_, boolean_text(value)));
    } else if (type_ == CellType::Error) {
      fail_with(rows_.add_copy(column_, error_cell_text(value_)));
    } else if (type_ == CellType::Number) {
      double number = 0;
      auto result = std::from_chars(value_.data(), value_.data() + value_.size(), number);
      // The whole text must be a number that a double can hold: "1e3" is reformatted, while
      // "1e999" or "12 kg" does not pass and goes into the row exactly as stored.
      if (result.ec == std::errc() && result.ptr == value_.data() + value_.size()) {
        // append_number_text adds to what is there, so the reused buffer has to be emptied first.
        number_.clear();
        append_number_text(number_, number);
        fail_with(rows_.add_copy(column_, number_));
      } else {
        fail_with(rows_.add_copy(column_, value_));
      }
    } else {
      fail_with(rows_.add_copy(column_, value_));
    }
  }

  RowAssembler& rows_;
  const SharedStrings& strings_;
  std::string value_;
  std::string number_;
  CellType type_ = CellType::Number;
  std::uint32_t column_ = 0;
  bool in_cell_ = false;
  bool in_value_ = false;
  bool in_inline_ = false;
  bool has_value_ = false;
  int in_phonetic_ = 0;
};

}  // namespace

ReadOutcome read_xlsx(const std::filesystem::path& path, SheetSink& sink) {
  auto archive = ZipArchive::open(path);
  if (!archive) return std::unexpected(std::move(archive).error());
  auto workbook = find_workbook_part(*archive, "xl/workbook.xml");
  if (!workbook) return std::unexpected(std::move(workbook).error());

  WorkbookHandler sheets;
  if (auto parsed = parse_xml_part(*archive, *workbook, sheets); !parsed) return parsed;
  if (!sheets.first_sheet_id) return std::unexpected(std::string(NO_SHEET_TEXT));
  auto rels = read_relationships(*archive, *workbook);
  if (!rels) return std::unexpected(std::move(rels).error());
  auto sheet = rels->find(*sheets.first_sheet_id);
  if (sheet == rels->end()) {
    return std::unexpected(std::string("file không chỉ ra phần dữ liệu của sheet đầu tiên"));
  }

  RowAssembler rows(sink);
  // Built after the assembler because it borrows its counter, and kept until the sheet is done
  // because SheetHandler looks strings up in it.
  SharedStrings strings(rows.cell_count());
  if (auto part = find_target_by_type(*rels, "sharedStrings")) {
    // This part is parsed in full before the sheet, since end_cell resolves an index at once and
    // could not find a string that comes later.
    if (auto parsed = parse_xml_part(*archive, *part, strings); !parsed) return parsed;
  }
  SheetHandler handler(rows, strings);
  if (auto parsed = parse_xml_part(*archive, sheet->second.target, handler); !parsed) {
    return parsed;
  }
  // A closing row tag has already called this for its own row, so end_row has to accept a call
  // when no row is open.
  rows.end_row();
  return {};
}

}  // namespace lumetra::sheets
