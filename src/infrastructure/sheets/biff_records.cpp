/*
 * Turns a workbook stream into records and joins values that run over several of them. BiffRecords
 * keeps a window of the stream in buffer_ and moves position_ past each record it delivers.
 * ContinuedReader works on the same BiffRecords and on the caller's own record, which it
 * overwrites with each further record it pulls; the caller must not expect the first payload to
 * survive. read_unicode_string is built on that reader and leaves it just behind the string, ready
 * for the next value. Errors travel up as message texts.
 */
#include "infrastructure/sheets/biff_records.h"

#include <algorithm>
#include <cstring>

#include "infrastructure/sheets/cell_text.h"
#include "infrastructure/sheets/little_endian.h"

namespace lumetra::sheets {
namespace {

// 65536 bytes, one more than the largest payload a 16-bit length can give, so one fill can hold
// any payload.
constexpr std::size_t BUFFER_SIZE = 1 << 16;

std::unexpected<std::string> cut_value() {
  return std::unexpected(std::string("file XLS bị hỏng: một giá trị bị cắt giữa chừng"));
}

}  // namespace

// The length is not tested here: data must hold two bytes from at on.
std::uint16_t biff_u16(const std::string& data, std::size_t at) {
  return le_u16(data.data() + at);
}

std::uint32_t biff_u32(const std::string& data, std::size_t at) {
  return le_u32(data.data() + at);
}

std::expected<void, std::string> BiffRecords::fill(std::uint64_t offset, std::size_t size) {
  if (offset >= buffer_offset_ && offset - buffer_offset_ + size <= buffer_.size()) return {};
  // The subtraction relies on offset not lying past the end of the stream. next() ensures this: it
  // tests position_ first, and asks for position_ + 4 only after four header bytes were found.
  std::uint64_t left = stream_.size() - offset;
  std::size_t take =
      static_cast<std::size_t>(std::min<std::uint64_t>(std::max(BUFFER_SIZE, size), left));
  if (take < size) {
    return std::unexpected(std::string("file XLS bị hỏng: bản ghi cuối bị cắt cụt"));
  }
  // The window now starts at offset and its former content is gone, so pointers into buffer_ do
  // not survive a fill.
  buffer_.resize(take);
  buffer_offset_ = offset;
  return stream_.read(offset, buffer_.data(), take);
}

std::expected<bool, std::string> BiffRecords::next(BiffRecord& record) {
  // Set before the end test, so put_back() after a false result changes nothing. Only one record
  // can be put back.
  last_ = position_;
  if (position_ >= stream_.size()) return false;
  if (auto filled = fill(position_, 4); !filled) return std::unexpected(filled.error());
  const char* header = buffer_.data() + (position_ - buffer_offset_);
  // Type and size are copied out now because the second fill may move the buffer under header. The
  // casts keep bytes from 0x80 up from being sign-extended where char is signed.
  record.type = static_cast<std::uint16_t>(static_cast<unsigned char>(header[0]) |
                                           (static_cast<unsigned char>(header[1]) << 8));
  std::size_t size = static_cast<unsigned char>(header[2]) |
                     (static_cast<std::size_t>(static_cast<unsigned char>(header[3])) << 8);
  if (auto filled = fill(position_ + 4, size); !filled) return std::unexpected(filled.error());
  record.data.assign(buffer_.data() + (position_ + 4 - buffer_offset_), size);
  // Moves only after the payload was read: a record at 100 with 10 bytes of payload leads to 114.
  position_ += 4 + size;
  return true;
}

std::expected<void, std::string> ContinuedReader::next_part() {
  auto more = records_.next(record_);
  if (!more) return std::unexpected(more.error());
  // This is called only while a value still lacks bytes, so the end of the stream or another
  // record type means the value is incomplete.
  if (!*more || record_.type != BIFF_CONTINUE) return cut_value();
  at_ = 0;
  return {};
}

std::expected<bool, std::string> ContinuedReader::at_end() {
  if (at_ < record_.data.size()) return false;
  auto more = records_.next(record_);
  if (!more) return std::unexpected(more.error());
  if (!*more) return true;
  if (record_.type != BIFF_CONTINUE) {
    // The record belongs to the caller's next call of next(), so it is put back. record_ already
    // holds it while at_ still refers to the old one, so this reader is finished once true is
    // returned.
    records_.put_back();
    return true;
  }
  at_ = 0;
  // Asks again because a CONTINUE record may be empty.
  return at_end();
}

// Copies across record borders, so even a 2-byte number may be split. No flag byte is expected at
// the border, unlike in characters(). at_ may equal the record's size but not exceed it, since
// equality is what triggers the next part.
std::expected<void, std::string> ContinuedReader::bytes(char* out, std::size_t size) {
  while (size > 0) {
    if (at_ == record_.data.size()) {
      if (auto next = next_part(); !next) return next;
      continue;
    }
    std::size_t take = std::min(size, record_.data.size() - at_);
    std::memcpy(out, record_.data.data() + at_, take);
    at_ += take;
    out += take;
    size -= take;
  }
  return {};
}

std::expected<std::uint8_t, std::string> ContinuedReader::u8() {
  char b;
  if (auto read = bytes(&b, 1); !read) return std::unexpected(read.error());
  return static_cast<std::uint8_t>(b);
}

std::expected<std::uint16_t, std::string> ContinuedReader::u16() {
  std::string b(2, '\0');
  if (auto read = bytes(b.data(), 2); !read) return std::unexpected(read.error());
  return biff_u16(b, 0);
}

std::expected<std::uint32_t, std::string> ContinuedReader::u32() {
  std::string b(4, '\0');
  if (auto read = bytes(b.data(), 4); !read) return std::unexpected(read.error());
  return biff_u32(b, 0);
}

std::expected<void, std::string> ContinuedReader::skip(std::uint64_t size) {
  while (size > 0) {
    if (at_ == record_.data.size()) {
      if (auto next = next_part(); !next) return next;
      continue;
    }
    std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, record_.data.size() - at_));
    at_ += take;
    size -= take;
  }
  return {};
}

std::expected<void, std::string> ContinuedReader::characters(std::size_t count, bool wide,
                                                             std::string& utf16le) {
  while (count > 0) {
    if (at_ == record_.data.size()) {
      if (auto next = next_part(); !next) return next;
      if (at_ == record_.data.size()) return cut_value();
      // The new part's flag replaces the width used so far. Five characters may be three 8-bit
      // ones, then a flag byte of 1 and two 16-bit ones in four bytes.
      wide = (record_.data[at_++] & 0x01) != 0;
      // Back to the test above, since the part may hold nothing but its flag byte.
      continue;
    }
    std::size_t width = wide ? 2 : 1;
    std::size_t take = std::min(count, (record_.data.size() - at_) / width);
    if (take == 0) return cut_value();  // half a 16-bit character at the end of a record
    const char* p = record_.data.data() + at_;
    if (wide) {
      utf16le.append(p, take * 2);
    } else {
      // An 8-bit character is the low byte of a UTF-16 unit whose high byte is zero.
      for (std::size_t i = 0; i < take; ++i) {
        utf16le += p[i];
        utf16le += '\0';
      }
    }
    at_ += take * width;
    count -= take;
  }
  return {};
}

std::expected<void, std::string> read_unicode_string(ContinuedReader& reader, std::string& out,
                                                     std::size_t max_units,
                                                     const std::string& too_long) {
  auto units = reader.u16();
  if (!units) return std::unexpected(units.error());
  auto flags = reader.u8();
  if (!flags) return std::unexpected(flags.error());
  // Both counts stand before the characters, but the blocks they measure come after them, so they
  // are kept until the text is read.
  std::uint16_t runs = 0;
  std::uint32_t phonetic = 0;
  if (*flags & 0x08) {
    auto read = reader.u16();
    if (!read) return std::unexpected(read.error());
    runs = *read;
  }
  if (*flags & 0x04) {
    auto read = reader.u32();
    if (!read) return std::unexpected(read.error());
    phonetic = *read;
  }
  if (*units > max_units) return std::unexpected(too_long);
  std::string utf16le;
  utf16le.reserve(std::size_t{*units} * 2);
  if (auto read = reader.characters(*units, (*flags & 0x01) != 0, utf16le); !read) return read;
  // Each run takes 4 bytes. The sum is made in 64 bits because phonetic alone can fill 32. Without
  // the skip the next value would be read from inside these blocks.
  if (auto skipped = reader.skip(std::uint64_t{runs} * 4 + phonetic); !skipped) return skipped;
  // Cleared only now, so a failure leaves the caller's old text in place.
  out.clear();
  append_utf16le_as_utf8(out, reinterpret_cast<const unsigned char*>(utf16le.data()),
                         utf16le.size() / 2);
  return {};
}

}  // namespace lumetra::sheets
