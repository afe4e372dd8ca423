// Importing a marketplace export of 100,000 lines (about 62,000 orders, with
// the Vietnamese headers of a marketplace's order export) through the command
// import_orders, as XLSX and as CSV of the same content. Besides the time, each
// run reports the peak resident memory above what the program held before the
// import (the kernel's high-water mark is reset before each import).
//
//   build/bench/bench_orders_import --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <random>
#include <string>
#include <vector>

#include "commands/orders.h"
#include "support/order_files.h"
#include "support/peak_memory.h"
#include "support/state_fixture.h"

namespace {

using namespace lumetra;

// Counts data rows only; the header row comes on top.
constexpr int LINES = 100'000;

// The order of these 25 names is a contract: export_rows fills its cells in the same order, and
// is_number_column refers to them by position.
const std::vector<std::string> HEADERS = {
    "Mã đơn hàng",
    "Mã Kiện Hàng",
    "Ngày đặt hàng",
    "Trạng Thái Đơn Hàng",
    "Mã vận đơn",
    "Đơn Vị Vận Chuyển",
    "Phương thức giao hàng",
    "Ngày giao hàng dự kiến",
    "SKU sản phẩm",
    "Tên sản phẩm",
    "Cân nặng sản phẩm",
    "SKU phân loại hàng",
    "Tên phân loại hàng",
    "Giá gốc",
    "Giá ưu đãi",
    "Số lượng",
    "Tổng giá bán (sản phẩm)",
    "Tổng giá trị Đơn hàng (VND)",
    "Người Mua",
    "Tên Người nhận",
    "Số điện thoại",
    "Tỉnh/Thành phố",
    "TP / Quận / Huyện",
    "Địa chỉ nhận hàng",
    "Ghi chú",
};

// The sizes of this and the following arrays are repeated as literal remainders in export_rows (4,
// 4, 8, 5, 5 and 6). Removing an entry without lowering its remainder would read past the end.
const char* STATUSES[] = {"Chờ lấy hàng", "Đang giao", "Đã giao", "Chờ xác nhận"};
const char* CARRIERS[] = {"Giao Hàng Nhanh", "Giao Hàng Tiết Kiệm", "Viettel Post", "J&T Express"};
const char* PRODUCTS[] = {"Áo thun nam cổ tròn cotton", "Quần jean nữ ống rộng",
                          "Mũ lưỡi trai thêu chữ",      "Giày thể thao đế êm",
                          "Tất cổ ngắn (combo 5 đôi)",  "Khăn tắm sợi tre 70x140",
                          "Bình giữ nhiệt 500ml",       "Ốp lưng điện thoại trong suốt"};
const char* VARIATIONS[] = {"Đen, M", "Trắng, L", "Xanh, S", "Be, XL", "Đỏ, Free size"};
const char* PROVINCES[] = {"Hà Nội", "TP. Hồ Chí Minh", "Đà Nẵng", "Cần Thơ", "Hải Phòng"};
const char* NAMES[] = {"Nguyễn Văn An", "Trần Thị Bích",  "Lê Hoàng Cường",
                       "Phạm Thu Dung", "Hoàng Minh Đức", "Võ Thị Hạnh"};

// The table: one header row, then LINES rows; an order has one to three lines,
// about 1.6 on average, as exports of small shops run.
std::vector<std::vector<std::string>> export_rows() {
  // The fixed seed makes repeated runs of the program import the same table.
  std::mt19937 random(20241217);
  std::vector<std::vector<std::string>> rows;
  rows.reserve(LINES + 1);
  rows.push_back(HEADERS);
  int order = 0;
  // The size includes the header, so the loop ends at 100,001 rows, which is exactly LINES data
  // rows.
  while (static_cast<int>(rows.size()) <= LINES) {
    ++order;
    // Two independent draws add a line each, with chances of 45 and 12 in 100, so the mean is 1 +
    // 0.45 + 0.12 = 1.57 lines.
    int lines = 1 + (random() % 100 < 45 ? 1 : 0) + (random() % 100 < 12 ? 1 : 0);
    // Codes follow the order number: order 1 becomes DH2412170000001 with tracking code
    // SPXVN040000000007. No two orders share either.
    std::string code = "DH" + std::to_string(2412170000000 + order);
    std::string tracking = "SPXVN0" + std::to_string(40000000000 + order * 7);
    std::string buyer = NAMES[random() % 6] + std::string(" ") + std::to_string(order % 997);
    const char* status = STATUSES[random() % 4];
    const char* province = PROVINCES[random() % 5];
    // The second condition cuts the last order short if the table fills up in the middle of it.
    for (int line = 0; line < lines && static_cast<int>(rows.size()) <= LINES; ++line) {
      int product = static_cast<int>(random() % 8);
      int quantity = 1 + static_cast<int>(random() % 3);
      // Prices run from 59000 to 206000. For product 2 and quantity 3 the row holds 101000, then
      // 92000 after the discount of 9000, a line total of 276000, and 291000 with the 15000 added.
      int price = 59000 + product * 21000;
      // Values computed before this loop or from the order number repeat on each line of an order,
      // while product, variation and quantity are drawn per line. The line number at the end of
      // the variation SKU keeps it distinct even when an order draws the same product twice.
      // Minutes stay between 10 and 59, so they need no padding. Only the first line of each ninth
      // order carries a note.
      rows.push_back({code,
                      "PKG" + std::to_string(order),
                      "2024-12-17 08:" + std::to_string(10 + order % 50),
                      status,
                      tracking,
                      CARRIERS[order % 4],
                      "Nhanh",
                      "2024-12-20",
                      "SP" + std::to_string(1000 + product),
                      PRODUCTS[product],
                      std::to_string(200 + product * 50) + "g",
                      "SP" + std::to_string(1000 + product) + "-" + std::to_string(line),
                      VARIATIONS[random() % 5],
                      std::to_string(price),
                      std::to_string(price - 9000),
                      std::to_string(quantity),
                      std::to_string((price - 9000) * quantity),
                      std::to_string((price - 9000) * quantity + 15000),
                      buyer,
                      buyer,
                      "09" + std::to_string(10000000 + order),
                      province,
                      "Quận " + std::to_string(1 + order % 12),
                      std::to_string(order % 300) + " Đường Lê Lợi, Phường Bến Nghé",
                      line == 0 && order % 9 == 0 ? "Giao giờ hành chính" : ""});
    }
  }
  return rows;
}

// Numbers are written as numbers, as the marketplace's own file holds them.
bool is_number_column(std::size_t column) {
  // Zero-based positions in HEADERS: the two prices, the quantity and the two totals. The phone
  // number, at 20, stays text and so keeps its leading zero.
  return column == 13 || column == 14 || column == 15 || column == 16 || column == 17;
}

void write_export_xlsx(const std::filesystem::path& path,
                       const std::vector<std::vector<std::string>>& rows) {
  lxw_workbook* workbook = workbook_new(path.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Orders");
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& text = rows[r][c];
      // An empty value leaves no cell at all in the sheet, which is the case for most notes.
      if (text.empty()) continue;
      // The header row must be excluded, since std::stod would throw on a column title.
      if (r > 0 && is_number_column(c)) {
        worksheet_write_number(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                               std::stod(text), nullptr);
      } else {
        worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                               text.c_str(), nullptr);
      }
    }
  }
  // The library assembles and writes the file here and frees the workbook, so the path is not
  // ready to import before this call.
  workbook_close(workbook);
}

struct Fixture {
  testing::StartedApp app;
  std::filesystem::path xlsx;
  std::filesystem::path csv;
  Fixture() {
    // The employee is stored before the sign-in under the same code, and the imports later run on
    // this same state.
    testing::insert_employee(app.state().pool, "QL01", "manager");
    app.state().signed_in_employee->sign_in("QL01");
    auto folder = app.data_root().parent_path();
    xlsx = folder / "Đơn hàng 100000 dòng.xlsx";
    csv = folder / "Đơn hàng 100000 dòng.csv";
    // Both files come from one table, so the two benchmarks differ in format and not in content.
    auto rows = export_rows();
    write_export_xlsx(xlsx, rows);
    testing::write_csv(csv, rows);
  }
};

// The callers ask for a path from here before entering import_file, so generating the files
// happens outside the timed loop.
Fixture& fixture() {
  static Fixture instance;
  return instance;
}

// The database is not reset between iterations or between formats: each pass imports the same
// orders into the state the previous pass left.
void import_file(benchmark::State& state, const std::filesystem::path& path) {
  Fixture& f = fixture();
  double peak_mib = 0;
  records::OrderImportResult last;
  for (auto _ : state) {
    // Created anew in each pass so that the peak is measured from that import's own starting
    // level.
    bench::PeakMemory memory;
    auto result = commands::import_orders(f.app.state(), path.string());
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    last = *result;
    // Read while result is still alive. The largest peak of all passes is reported, whereas the
    // order, item and skipped counts come from the last one.
    peak_mib = std::max(peak_mib, memory.above_start_mib());
  }
  state.counters["peak_MiB_above_idle"] = peak_mib;
  state.counters["file_MiB"] = std::filesystem::file_size(path) / 1048576.0;
  state.counters["orders"] = static_cast<double>(last.orders);
  state.counters["items"] = static_cast<double>(last.items);
  state.counters["skipped"] = static_cast<double>(last.skipped_rows);
}

void BM_ImportXlsx(benchmark::State& state) {
  import_file(state, fixture().xlsx);
}
void BM_ImportCsv(benchmark::State& state) {
  import_file(state, fixture().csv);
}

// A fixed count keeps the number of imports into the shared database the same in each run.
BENCHMARK(BM_ImportXlsx)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
