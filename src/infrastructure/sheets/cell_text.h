#pragma once
// The text of a workbook cell as the order mapping reads it: numbers (dates
// and times are their serial numbers) in plain positional notation with the
// fewest digits that read back as the same value, booleans as words, errors
// as the spreadsheet shows them.

#include <cstdint>
#include <string>
#include <string_view>

namespace lumetra::sheets {

// 2.0 -> "2", 0.5 -> "0.5", 1500000 -> "1500000", -1.25 -> "-1.25"; never an exponent.
void append_number_text(std::string& out, double value);
std::string number_text(double value);

// "true" or "false".
std::string_view boolean_text(bool value);

// The shown text of a BIFF error code (#NULL!, #DIV/0!, ...); "#DATA!" for a
// value still being fetched; an unknown code gives "#VALUE!".
std::string_view error_code_text(std::uint8_t code);

// The error text a workbook's XML stores, with the still-fetching marker
// written as "#DATA!"; any other text stays.
std::string_view error_cell_text(std::string_view stored);

// The number an RK value packs into 32 bits (XLS and XLSB): a 30-bit integer
// or the high 30 bits of a double, optionally divided by 100.
double rk_number(std::uint32_t rk);

// True when `text` holds at most MAX_CELL_CHARS characters (UTF-8 lead bytes
// are counted, so any bytes can be measured).
bool fits_in_cell(std::string_view text);

// Appends the UTF-8 form of UTF-16LE code units; a lone surrogate becomes U+FFFD.
void append_utf16le_as_utf8(std::string& out, const unsigned char* data, std::size_t units);

}  // namespace lumetra::sheets
