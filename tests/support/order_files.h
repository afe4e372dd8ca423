#pragma once
// Order files written by the tests: the same small table as CSV text, as an
// XLSX or XLSM from libxlsxwriter, as an XLSB from our own record writer, as
// an XLS from xlwt (python3-xlwt), and hand-made workbook packages for the
// cases no writer produces (error cells, huge ranges, oversized parts).

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace lumetra::testing {

struct TestCell {
  enum class Kind { Empty, Text, Number, Date, Boolean, Error };
  Kind kind = Kind::Empty;
  std::string text{};      // Text
  double number = 0;       // Number; Date: the serial number (shown as a date)
  bool boolean = false;    // Boolean
  std::uint8_t error = 0;  // Error: the BIFF error code (0x2A is #N/A)

  static TestCell of(std::string text) { return {Kind::Text, std::move(text)}; }
  static TestCell num(double value) { return {Kind::Number, {}, value}; }
  static TestCell date(double serial) { return {Kind::Date, {}, serial}; }
  static TestCell flag(bool value) { return {Kind::Boolean, {}, 0, value}; }
  static TestCell err(std::uint8_t code) { return {Kind::Error, {}, 0, false, code}; }
};

using TestRow = std::vector<TestCell>;

// A sheet whose first row lies at `first_row` and first column at `first_column` (from 0).
struct TestSheet {
  std::vector<TestRow> rows;
  std::uint32_t first_row = 0;
  std::uint32_t first_column = 0;
};

void write_csv(const std::filesystem::path& path,
               const std::vector<std::vector<std::string>>& rows);
// XLSX (or XLSM with a macro part) through libxlsxwriter; the first sheet is
// `sheet`, any `more` sheets follow it.
void write_xlsx(const std::filesystem::path& path, const TestSheet& sheet,
                bool macro_enabled = false, const std::vector<TestSheet>& more = {});
void write_xlsb(const std::filesystem::path& path, const TestSheet& sheet);
void write_xls(const std::filesystem::path& path, const TestSheet& sheet);

// A workbook package of parts written as given (name, bytes), deflated.
void write_package(const std::filesystem::path& path,
                   const std::vector<std::pair<std::string, std::string>>& parts);
// The package parts of an XLSX whose one sheet has `sheet_data` (the inside of <sheetData>).
std::vector<std::pair<std::string, std::string>> xlsx_parts(const std::string& sheet_data,
                                                            const std::string& shared_strings = "");
// An XLSX whose sheet part is `prefix`, `count` times `unit`, then `suffix`,
// generated while it is compressed (for parts far larger than memory should hold).
void write_xlsx_with_huge_sheet(const std::filesystem::path& path, const std::string& prefix,
                                const std::string& unit, std::uint64_t count,
                                const std::string& suffix);

// A package of `parts` in which part `huge_name` is replaced by `prefix`,
// `count` times `unit`, then `suffix`, generated while it is compressed.
void write_package_with_huge_part(const std::filesystem::path& path,
                                  const std::vector<std::pair<std::string, std::string>>& parts,
                                  const std::string& huge_name, const std::string& prefix,
                                  const std::string& unit, std::uint64_t count,
                                  const std::string& suffix);

}  // namespace lumetra::testing
