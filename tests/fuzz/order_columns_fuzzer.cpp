// Fuzz target: the import's column mapping on any table of texts. The input
// is split into rows at newlines and into cells at tabs; the first row is the
// header row.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "application/orders/columns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  for (char c : input) {
    if (c == '\t' || c == '\n') {
      row.push_back(std::move(cell));
      cell.clear();
      if (c == '\n') rows.push_back(std::move(row)), row.clear();
    } else {
      cell += c;
    }
  }
  row.push_back(std::move(cell));
  rows.push_back(std::move(row));
  std::vector<std::string> headers = std::move(rows.front());
  rows.erase(rows.begin());
  auto parsed = lumetra::application::map_order_columns(headers, rows);
  (void)parsed;
  return 0;
}
