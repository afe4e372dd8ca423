// Hostile order files through the command import_orders: each is small on
// disk (under 1 MB unless named otherwise) and expands to something that
// would take unbounded memory or time without the readers' bounds. Each run
// reports the peak resident memory above what the program held before the
// import, and the time to the answer (refused or imported). The files are
// made on first use, in a temporary folder, generated while compressed.
//
//   build/bench/bench_orders_limits --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "commands/orders.h"
#include "support/order_files.h"
#include "support/peak_memory.h"
#include "support/state_fixture.h"

namespace {

using namespace lumetra;

std::string repeat(std::string_view unit, std::size_t count) {
  std::string out;
  out.reserve(unit.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

// Leaves the worksheet element open, so each maker goes on with its own sheet content and decides
// whether the tags ever close.
const std::string SHEET_START =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
// The cells carry their text inline, so this header needs no shared string table and works in
// packages whose table is empty.
const std::string HEADER_ROW =
    "<row r=\"1\"><c t=\"inlineStr\"><is><t>Mã vận đơn</t></is></c>"
    "<c t=\"inlineStr\"><is><t>Tên sản phẩm</t></is></c></row>";

struct Fixture {
  testing::StartedApp app;
  std::filesystem::path folder;
  std::map<std::string, std::filesystem::path> made;
  Fixture() {
    testing::insert_employee(app.state().pool, "QL01", "manager");
    app.state().signed_in_employee->sign_in("QL01");
    folder = app.data_root().parent_path();
  }
  // Makes a file at most once per name. The returned reference stays good while later files are
  // added, because inserting into a std::map does not move its entries.
  const std::filesystem::path& file(const std::string& name,
                                    const std::function<void(const std::filesystem::path&)>& make) {
    auto found = made.find(name);
    if (found == made.end()) {
      auto path = folder / name;
      // The file is written before its name is recorded, so a maker that throws leaves no entry
      // and the next call tries again.
      make(path);
      found = made.emplace(name, path).first;
    }
    return found->second;
  }
};

// Built on the first benchmark run rather than during static initialisation, then shared, so
// imports in later runs work on the same application state as earlier ones.
Fixture& fixture() {
  static Fixture instance;
  return instance;
}

// The data line starts with one code and then has only separators: 10,000,000 commas make
// 10,000,001 fields, all but the first empty.
void csv_line_of_commas(const std::filesystem::path& path, std::size_t commas) {
  std::ofstream out(path, std::ios::binary);
  out << "Mã vận đơn,Tên sản phẩm\nSPX1";
  std::string block(1 << 20, ',');
  for (std::size_t left = commas; left > 0;) {
    // The last write is cut to what is left, so the count is exact and the unsigned subtraction
    // cannot wrap. 10,000,000 commas are nine full blocks of 1,048,576 and one of 562,816.
    std::size_t take = std::min(left, block.size());
    out.write(block.data(), static_cast<std::streamsize>(take));
    left -= take;
  }
  out << "\n";
}

void huge_sheet(const std::filesystem::path& path, const std::string& prefix,
                const std::string& unit, std::uint64_t count, const std::string& suffix,
                const std::string& shared_strings = "") {
  testing::write_package_with_huge_part(path, testing::xlsx_parts("", shared_strings),
                                        "xl/worksheets/sheet1.xml", prefix, unit, count, suffix);
}

// The size is rounded down to whole entries: one is 1,016 bytes, so 600 MiB (629,145,600 bytes)
// gives 619,237 of them. The sheet holds just the inline header, so none of its cells refers to
// these strings.
void huge_shared_strings(const std::filesystem::path& path, std::uint64_t bytes) {
  const std::string unit = "<si><t>" + repeat("y", 1000) + "</t></si>";
  testing::write_package_with_huge_part(path, testing::xlsx_parts(HEADER_ROW, "<si><t>x</t></si>"),
                                        "xl/sharedStrings.xml", "<sst>", unit, bytes / unit.size(),
                                        "</sst>");
}

// A whole sheet's worth of real rows, every one its own order: what the import
// holds must not grow with them.
void csv_of_distinct_orders(const std::filesystem::path& path, int lines) {
  std::ofstream out(path, std::ios::binary);
  out << "Mã vận đơn,Mã đơn hàng,Tên sản phẩm,Số lượng\n";
  for (int i = 1; i <= lines; ++i) {
    out << "SPXVN0" << 40000000000 + i << ",DH" << 2412170000000 + i << ",Áo thun nam cổ tròn "
        << i % 97 << "," << 1 + i % 3 << "\n";
  }
}

using Maker = std::function<void(const std::filesystem::path&)>;

const std::map<std::string, Maker>& makers() {
  static const std::map<std::string, Maker> all = {
      {"nested-80M-after-comment.xlsx",
       [](const auto& path) {
         // The opening tags are never closed, so the depth grows with each one: 80,000,000 tags of
         // 3 bytes are 240 MB of sheet XML.
         huge_sheet(path, SHEET_START + "<!-- exported --><sheetData>" + HEADER_ROW, "<x>",
                    80'000'000, "");
       }},
      {"nested-120M.xlsx",
       [](const auto& path) {
         huge_sheet(path, SHEET_START + "<sheetData>" + HEADER_ROW, "<x>", 120'000'000, "");
       }},
      {"header-16384-cells-of-30kB.xlsx",
       [](const auto& path) {
         // Each cell points at entry 0 of the shared table, its single 30,000-character string. A
         // copy per cell would come to 16,384 x 30,000, about 491 million characters.
         huge_sheet(path, SHEET_START + "<sheetData><row r=\"1\">", "<c t=\"s\"><v>0</v></c>",
                    16'384, "</row></sheetData></worksheet>",
                    "<si><t>" + repeat("x", 30'000) + "</t></si>");
       }},
      {"row-of-19.9M-cells.xlsx",
       [](const auto& path) {
         // The row never ends until the last cell, and all cells name the same reference, B2, so
         // counting distinct columns would not show how long the row is.
         huge_sheet(path, SHEET_START + "<sheetData>" + HEADER_ROW + "<row r=\"2\">",
                    "<c r=\"B2\"><v>1</v></c>", 19'900'000, "</row></sheetData></worksheet>");
       }},
      {"csv-line-of-10M-commas.csv",
       [](const auto& path) { csv_line_of_commas(path, 10'000'000); }},
      {"csv-line-of-100M-commas.csv",
       [](const auto& path) { csv_line_of_commas(path, 100'000'000); }},
      {"1048000-rows-one-code-2000-char-names.xlsx",
       [](const auto& path) {
         // The rows carry no row number and share one code, so they differ in nothing. Each name
         // is 2,000 characters, or 2,250 bytes in UTF-8 because of the accented letter.
         huge_sheet(path, SHEET_START + "<sheetData>" + HEADER_ROW,
                    "<row><c t=\"inlineStr\"><is><t>SPX1</t></is></c><c t=\"inlineStr\"><is><t>" +
                        repeat("Áo thun ", 250) + "</t></is></c></row>",
                    1'048'000, "</sheetData></worksheet>");
       }},
      {"csv-1048575-lines-distinct-orders.csv",
       [](const auto& path) { csv_of_distinct_orders(path, 1'048'575); }},
      {"shared-strings-600MB.xlsx",
       [](const auto& path) { huge_shared_strings(path, std::uint64_t{600} << 20); }},
      {"shared-strings-2.1GB.xlsx",
       [](const auto& path) { huge_shared_strings(path, std::uint64_t{2150} << 20); }},
  };
  return all;
}

void BM_HostileFile(benchmark::State& state, const std::string& name) {
  Fixture& f = fixture();
  // Fetched before the loop, so making the file on first use counts neither towards the time nor
  // towards the peak.
  const auto& path = f.file(name, makers().at(name));
  double peak_mib = 0;
  double seconds = 0;
  std::string answer;
  for (auto _ : state) {
    // Set up before the clock starts, so that trimming the heap and resetting the mark are not
    // timed.
    bench::PeakMemory memory;
    auto start = std::chrono::steady_clock::now();
    auto result = commands::import_orders(f.app.state(), path.string());
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Read while the result is still held, before the label text is built.
    peak_mib = std::max(peak_mib, memory.above_start_mib());
    // A refusal is a valid outcome here, so the error text becomes the label instead of failing
    // the benchmark.
    answer = result ? "imported " + std::to_string(result->orders) + " orders, " +
                          std::to_string(result->items) + " items"
                    : result.error();
  }
  state.counters["peak_MiB_above_idle"] = peak_mib;
  state.counters["seconds"] = seconds;
  state.counters["file_MiB"] = std::filesystem::file_size(path) / 1048576.0;
  state.SetLabel(answer);
}

// The initialiser is run for its side effect: it registers one benchmark per file before main
// starts. One iteration each keeps the counters to a single import.
[[maybe_unused]] const bool registered = [] {
  for (const auto& [name, maker] : makers()) {
    benchmark::RegisterBenchmark(name.c_str(), BM_HostileFile, name)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  return true;
}();

}  // namespace
