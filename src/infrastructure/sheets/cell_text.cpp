/*
 * Converts cell values to text and unpacks the number and character encodings of binary workbooks.
 * The append functions add to the caller's string without clearing it, so a row can be built in
 * one buffer. The functions keep no state, and the fixed words come back as views of string
 * literals; error_cell_text may instead return the view it was given, which lives only as long as
 * its source.
 */
#include "infrastructure/sheets/cell_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/utf8.h"
#include "infrastructure/sheets/sheet_limits.h"

namespace lumetra::sheets {

void append_number_text(std::string& out, double value) {
  if (value == 0.0) {
    out += '0';  // -0 reads as 0, so it is written as 0
    return;
  }
  if (!std::isfinite(value)) {
    out += "#NUM!";
    return;
  }
  // The shortest digits that read back as the same double come with an
  // exponent ("1.2345678901234567e+19"); they are then written out in full,
  // with zeros where the exponent puts them ("12345678901234567000"). Fixed
  // notation straight from to_chars would print every digit of the binary
  // value instead ("12345678901234567168").
  char buffer[32];
  // The longest result, such as "-1.2345678901234567e-308", has 24 characters, so the buffer
  // cannot be too short and the error code needs no test.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  auto e = text.find('e');
  int exponent = 0;
  // from_chars accepts a minus but no plus, so a plus is stepped over.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);
  // A double needs at most 17 significant digits to read back unchanged.
  char digits[24];
  std::size_t count = 0;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits[count++] = c;
  }
  std::string_view significant(digits, count);
  // 1.25e-03 has the digits "125" and gets 3 - 1 = 2 zeros: "0.00125".
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += significant;
    return;
  }
  // The number of digits before the point. 1.5e+06 gives 7, so "15" gets five zeros; 1.2345e+02
  // gives 3, so the digits split into "123.45".
  auto whole = static_cast<std::size_t>(exponent) + 1;
  if (significant.size() <= whole) {
    out += significant;
    out.append(whole - significant.size(), '0');
  } else {
    out += significant.substr(0, whole);
    out += '.';
    out += significant.substr(whole);
  }
}

std::string number_text(double value) {
  std::string out;
  append_number_text(out, value);
  return out;
}

double rk_number(std::uint32_t rk) {
  double value;
  if (rk & 0x2) {
    // The two low bits are flags, and the signed shift drops them while keeping the sign. 0xC0E7
    // has both set: 49383 >> 2 is 12345, and divided by 100 that gives 123.45.
    value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    // The bits kept become the top of the double, and the 34 bits below them are zero.
    std::uint64_t bits = std::uint64_t{rk & 0xFFFFFFFCu} << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return (rk & 0x1) ? value / 100 : value;
}

std::string_view boolean_text(bool value) {
  return value ? "true" : "false";
}

std::string_view error_code_text(std::uint8_t code) {
  switch (code) {
    case 0x00:
      return "#NULL!";
    case 0x07:
      return "#DIV/0!";
    case 0x0F:
      return "#VALUE!";
    case 0x17:
      return "#REF!";
    case 0x1D:
      return "#NAME?";
    case 0x24:
      return "#NUM!";
    case 0x2A:
      return "#N/A";
    case 0x2B:
      return "#DATA!";
    default:
      return "#VALUE!";
  }
}

std::string_view error_cell_text(std::string_view stored) {
  if (stored == "#GETTING_DATA") return "#DATA!";
  return stored;
}

bool fits_in_cell(std::string_view text) {
  // A text never has more characters than bytes, so a short one passes without counting.
  if (text.size() <= MAX_CELL_CHARS) return true;
  if (text.size() > MAX_CELL_BYTES) return false;
  std::size_t chars = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted.
  for (char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return chars <= MAX_CELL_CHARS;
}

void append_utf16le_as_utf8(std::string& out, const unsigned char* data, std::size_t units) {
  for (std::size_t i = 0; i < units; ++i) {
    char32_t unit = data[2 * i] | (char32_t{data[2 * i + 1]} << 8);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      char32_t low = data[2 * i + 2] | (char32_t{data[2 * i + 3]} << 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        base::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // Reached by a high half without its low half and by a low half alone. Only this unit is
    // replaced; the one after it is decoded on its own in the next turn.
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
    base::append_utf8(out, unit);
  }
}

}  // namespace lumetra::sheets
