/*
 * Reads a CSV file block by block through a small state machine and hands its records to the sink.
 * read_csv owns the file, the block buffer and the state, while RecordBuilder gathers the current
 * record's bytes in one string and notes where each field ends. State and builder outlive a block,
 * so a field, a quote pair or a CR LF may be cut by a block's end. A limit passed, a read error or
 * a stopped sink ends the reading with an error.
 */
#include "infrastructure/sheets/csv_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/utf8.h"
#include "infrastructure/sheets/cell_text.h"

namespace lumetra::sheets {
namespace {

// Lets unique_ptr close the file on every return path of read_csv; it is not called for a null
// pointer, so a failed fopen needs no extra care.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Collects the fields of one record and hands complete records on.
class RecordBuilder {
 public:
  explicit RecordBuilder(SheetSink& sink) : sink_(sink) {}

  // The record's bytes and fields are checked as they grow, so that a line of
  // millions of fields, or of one endless field, is refused before it is held.
  ReadOutcome add_byte(char c) { return add_bytes(&c, 1); }
  ReadOutcome add_bytes(const char* data, std::size_t size) {
    started_ = true;
    // Checked before the append, so bytes_ never grows past MAX_ROW_BYTES.
    if (bytes_.size() + size > MAX_ROW_BYTES)
      return std::unexpected(std::string(ROW_TOO_LONG_TEXT));
    bytes_.append(data, size);
    return {};
  }
  // Marks the record as begun even when the quotes hold nothing: a line of just "" gives a row
  // with one empty field instead of being ignored.
  void start_field() { started_ = true; }
  ReadOutcome end_field() {
    started_ = true;
    // A field runs from the previous end to the current size. Delimiters are not stored, so for
    // "ab,c" ends_ becomes 2 and then 3.
    std::uint32_t begin = ends_.empty() ? 0 : ends_.back();
    if (!fits_in_cell(std::string_view(bytes_).substr(begin))) {
      return std::unexpected(std::string(CELL_TOO_LONG_TEXT));
    }
    if (ends_.size() == MAX_ROW_CELLS) return std::unexpected(std::string(ROW_TOO_WIDE_TEXT));
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    return {};
  }
  // Ends the record at a line end: the last field closes unless the line was empty.
  ReadOutcome end_record() {
    // Covers empty lines, and also the last call in read_csv when the file already ended with a
    // line break.
    if (!started_) return {};
    if (auto ended = end_field(); !ended) return ended;
    // The buffers are emptied only after delivery, because the cells are built from views into
    // bytes_.
    ReadOutcome outcome = deliver();
    bytes_.clear();
    ends_.clear();
    started_ = false;
    return outcome;
  }

 private:
  ReadOutcome deliver() {
    if (!base::is_valid_utf8(bytes_)) {
      if (next_row_ == 0) {
        return std::unexpected(std::string("dòng tiêu đề không phải văn bản UTF-8"));
      }
      // next_row_ does not move here, so an unreadable record takes no number and the next good
      // one gets it.
      sink_.on_unreadable_record();
      return {};
    }
    cells_.clear();
    std::uint32_t begin = 0;
    for (std::uint32_t i = 0; i < ends_.size(); ++i) {
      cells_.push_back({i, std::string_view(bytes_).substr(begin, ends_[i] - begin)});
      begin = ends_[i];
    }
    sink_.on_row(next_row_++, cells_);
    // A stop asked for by the sink travels as an error, which ends the loop in read_csv the same
    // way a failure does.
    if (sink_.stopped()) return std::unexpected(std::string(STOPPED_TEXT));
    return {};
  }

  SheetSink& sink_;
  std::string bytes_;
  std::vector<std::uint32_t> ends_;
  std::vector<SheetCell> cells_;
  bool started_ = false;  // something (a field, a delimiter, a quote) has begun this record
  std::uint64_t next_row_ = 0;
};

// QuoteInQuoted is the point after a quote inside quotes, where the next byte tells a doubled
// quote from a closing one. AfterCr follows a record ended by CR, where an LF may still belong to
// that line end.
enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted, AfterCr };

}  // namespace

ReadOutcome read_csv(const std::filesystem::path& path, SheetSink& sink) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    return std::unexpected("không mở được file: " + std::string(std::strerror(errno)));
  }

  RecordBuilder record(sink);
  State state = State::FieldStart;
  std::vector<char> buffer(1 << 16);
  bool first_block = true;
  for (;;) {
    std::size_t size = std::fread(buffer.data(), 1, buffer.size(), file.get());
    if (size == 0) {
      if (std::ferror(file.get())) {
        return std::unexpected("không đọc được file: " + std::string(std::strerror(errno)));
      }
      break;
    }
    std::size_t i = 0;
    if (first_block) {
      first_block = false;
      // fread returns fewer bytes than asked only at the end of the file or on an error, so the
      // three bytes of the mark cannot be split between blocks.
      if (size >= 3 && std::memcmp(buffer.data(), "\xEF\xBB\xBF", 3) == 0) i = 3;
    }
    const char* data = buffer.data();
    while (i < size) {
      char c = data[i];
      switch (state) {
        case State::AfterCr:
          state = State::FieldStart;
          if (c == '\n') {
            ++i;
            continue;
          }
          [[fallthrough]];
        case State::FieldStart:
          if (c == '"') {
            record.start_field();
            state = State::Quoted;
            ++i;
            continue;
          }
          // The byte is not consumed: a comma here makes an empty run below and so an empty field.
          state = State::Unquoted;
          [[fallthrough]];
        // Quotes open only at a field's first byte, so one met here is data: a"b stays a"b.
        case State::Unquoted: {
          // Copy the run up to the next delimiter, quote or line end at once.
          std::size_t run = i;
          while (run < size && data[run] != ',' && data[run] != '\r' && data[run] != '\n') ++run;
          if (run > i) {
            if (auto added = record.add_bytes(data + i, run - i); !added) return added;
          }
          i = run;
          // The block ended inside the field; the state stays, and the next block continues it.
          if (i == size) continue;
          c = data[i++];
          if (c == ',') {
            if (auto ended = record.end_field(); !ended) return ended;
            state = State::FieldStart;
          } else {
            if (auto done = record.end_record(); !done) return done;
            state = c == '\r' ? State::AfterCr : State::FieldStart;
          }
          continue;
        }
        case State::Quoted: {
          std::size_t run = i;
          while (run < size && data[run] != '"') ++run;
          if (run > i) {
            if (auto added = record.add_bytes(data + i, run - i); !added) return added;
          }
          i = run;
          if (i == size) continue;
          ++i;
          state = State::QuoteInQuoted;
          continue;
        }
        case State::QuoteInQuoted:
          if (c == '"') {
            if (auto added = record.add_byte('"'); !added) return added;
            state = State::Quoted;
            ++i;
            continue;
          }
          // The closing quote: what follows up to the delimiter stays in the field.
          state = State::Unquoted;
          // The byte is looked at again as unquoted text, so "ab"c gives the field abc.
          continue;
      }
    }
  }
  // Delivers a last record that has no line end, even one whose quotes were never closed.
  if (auto done = record.end_record(); !done) return done;
  return {};
}

}  // namespace lumetra::sheets
