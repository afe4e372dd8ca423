#pragma once
// The records of an XLS workbook stream (BIFF8): a 16-bit type, a 16-bit
// length, then the payload. A value too long for one record goes on in the
// CONTINUE records that follow it; a text split there starts its next part
// with a flag byte of its own that says whether that part is stored with
// 8-bit or 16-bit characters.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "infrastructure/sheets/compound_file.h"

namespace lumetra::sheets {

enum : std::uint16_t {
  BIFF_FORMULA = 0x0006,
  BIFF_EOF = 0x000A,
  BIFF_DATEMODE = 0x0022,
  BIFF_FILEPASS = 0x002F,
  BIFF_CONTINUE = 0x003C,
  BIFF_BOUNDSHEET = 0x0085,
  BIFF_MULRK = 0x00BD,
  BIFF_MULBLANK = 0x00BE,
  BIFF_RSTRING = 0x00D6,
  BIFF_SST = 0x00FC,
  BIFF_LABELSST = 0x00FD,
  BIFF_DIMENSIONS = 0x0200,
  BIFF_BLANK = 0x0201,
  BIFF_NUMBER = 0x0203,
  BIFF_LABEL = 0x0204,
  BIFF_BOOLERR = 0x0205,
  BIFF_STRING = 0x0207,
  BIFF_RK = 0x027E,
  BIFF_BOF = 0x0809,
};

struct BiffRecord {
  std::uint16_t type = 0;
  std::string data;
};

std::uint16_t biff_u16(const std::string& data, std::size_t at);
std::uint32_t biff_u32(const std::string& data, std::size_t at);

// Reads records one after another from a stream, through a buffer.
class BiffRecords {
 public:
  explicit BiffRecords(CompoundStream stream) : stream_(std::move(stream)) {}

  void seek(std::uint64_t offset) { position_ = offset; }
  // The next record; false at the end of the stream.
  std::expected<bool, std::string> next(BiffRecord& record);
  // The record last read is read again by the next call of next().
  void put_back() { position_ = last_; }

 private:
  std::expected<void, std::string> fill(std::uint64_t offset, std::size_t size);

  CompoundStream stream_;
  std::vector<char> buffer_;
  std::uint64_t buffer_offset_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t last_ = 0;
};

// Reads one value that starts in `first` and may go on in CONTINUE records.
class ContinuedReader {
 public:
  ContinuedReader(BiffRecords& records, BiffRecord& first, std::size_t at)
      : records_(records), record_(first), at_(at) {}

  // True when the current record is used up and no CONTINUE record follows.
  std::expected<bool, std::string> at_end();
  std::expected<std::uint8_t, std::string> u8();
  std::expected<std::uint16_t, std::string> u16();
  std::expected<std::uint32_t, std::string> u32();
  std::expected<void, std::string> skip(std::uint64_t bytes);
  // `count` characters, 8-bit when `wide` is false; appended to `utf16le` as
  // UTF-16LE code units. Each CONTINUE record they reach into starts with
  // its own flag byte.
  std::expected<void, std::string> characters(std::size_t count, bool wide, std::string& utf16le);

 private:
  std::expected<void, std::string> next_part();
  std::expected<void, std::string> bytes(char* out, std::size_t size);

  BiffRecords& records_;
  BiffRecord& record_;
  std::size_t at_;
};

// Reads an XLUnicodeString (16-bit length, flags, characters, then the rich
// text runs and phonetic block that the flags announce, which are skipped)
// into UTF-8. `max_units` bounds the length (in UTF-16 units) before anything
// is read; a longer text fails with the `too_long` text.
std::expected<void, std::string> read_unicode_string(ContinuedReader& reader, std::string& out,
                                                     std::size_t max_units,
                                                     const std::string& too_long);

}  // namespace lumetra::sheets
