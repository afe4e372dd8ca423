/*
 * Runs the order import against a started app and reads back the stored orders, their lines and
 * the audit events. Most tests write a small file beside the data folder, import it as the
 * signed-in employee, then look orders up by tracking code or count rows with plain SQL. They rest
 * on one rule: an import replaces the lines of the codes it holds and adds one audit record, or it
 * fails and leaves the database as it was. An employee with the right role must be signed in
 * before an import.
 */
#include <gtest/gtest.h>

#include "application/orders/store.h"
#include "commands/orders.h"
#include "infrastructure/sheets/sheet_limits.h"
#include "support/order_files.h"
#include "support/state_fixture.h"

namespace lumetra::commands {
namespace {

using testing::count_rows;
using Rows = std::vector<std::vector<std::string>>;

// The titles mean tracking code, order code, order status, product name, SKU and quantity. Cells
// in the rows below follow this order.
const std::vector<std::string> HEADER = {"Mã vận đơn",   "Mã đơn hàng", "Trạng thái đơn hàng",
                                         "Tên sản phẩm", "SKU",         "Số lượng"};

// GoogleTest builds a new fixture object for each test, and the exact row counts below rely on
// `app_` starting without orders.
class ImportOrders : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::insert_employee(pool(), "QL01", "manager");
    testing::insert_employee(pool(), "NV01", "packer");
    sign_in("QL01");
  }
  const db::Pool& pool() { return app_.state().pool; }
  void sign_in(const std::string& code) { app_.state().signed_in_employee->sign_in(code); }

  // `rows` is a copy, so putting the header in front leaves constants such as TEN_ROWS unchanged.
  // Pass false when the first row is itself the header, as for a file that lacks a column. The
  // name matters too: the import stores it as the source file.
  std::string csv(const std::string& name, Rows rows, bool with_header = true) {
    if (with_header) rows.insert(rows.begin(), HEADER);
    auto path = app_.data_root().parent_path() / name;
    testing::write_csv(path, rows);
    return path.string();
  }
  std::expected<records::OrderImportResult, std::string> import(const std::string& path) {
    return import_orders(app_.state(), path);
  }
  // A code that is not found records a test failure and gives back an empty order, so the test
  // runs on. ASSERT_ macros cannot be used here because they return no value. To check that a code
  // is absent, call `find_order` directly.
  records::MarketplaceOrder find(const std::string& code) {
    auto order = find_order(app_.state(), code);
    EXPECT_TRUE(order.has_value()) << order.error();
    EXPECT_TRUE(order->has_value()) << code;
    return order->value_or(records::MarketplaceOrder{});
  }
  std::vector<std::string> products(const std::string& code) {
    std::vector<std::string> names;
    for (const auto& item : find(code).items) names.push_back(item.product_name);
    return names;
  }
  // Counts over the whole test, so a refused import after a successful one leaves 1 here, not 0.
  std::int64_t audit_rows() {
    return count_rows(pool(), "SELECT count(*) FROM audit_events WHERE action = 'ORDERS_IMPORTED'");
  }

  testing::StartedApp app_;
};

// Gives 3 orders, 7 items and 2 skipped rows. Rows 2 and 7 have a blank tracking code and are
// skipped. Row 8 has a code but no product, so it adds no item, yet it does not count as skipped.
// `spx1` in row 4 belongs to SPX1. That leaves rows 1, 4 and 9 for SPX1, 3 and 6 for SPX2, and 5
// and 10 for SPX3: 3 + 2 + 2 = 7.
const Rows TEN_ROWS = {
    {"SPX1", "A1", "Chờ lấy hàng", "Áo", "SKU-A", "2"},
    {"", "A9", "", "Quần", "", "1"},
    {"SPX2", "B1", "Đã giao", "Mũ", "", "1"},
    {"spx1", "A2", "", "Giày", "", ""},
    {"SPX3", "C1", "", "Tất", "", "3"},
    {"SPX2", "B2", "", "Khăn", "", "1.000"},
    {"   ", "X", "", "Bút", "", "1"},
    {"SPX3", "C2", "", "", "", "5"},
    {"SPX1", "A3", "", "Váy", "", "1"},
    {"SPX3", "C3", "", "Ví", "", "1"},
};

TEST_F(ImportOrders, TheTenRowExampleStoresItsOrdersAndAnAuditRecord) {
  auto result = import(csv("Đơn hàng 01.csv", TEN_ROWS));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->orders, 3u);
  EXPECT_EQ(result->items, 7u);
  EXPECT_EQ(result->skipped_rows, 2u);
  EXPECT_EQ(result->source_file, "Đơn hàng 01.csv");

  auto order = find("  spx1 ");
  EXPECT_EQ(order.tracking_code, "SPX1");
  // The rows of SPX1 carry A1, A2 and A3; the order keeps the first.
  EXPECT_EQ(order.order_code, "A1");
  EXPECT_EQ(order.order_status, "Chờ lấy hàng");
  // HEADER has no column for this, so the field stays unset instead of becoming empty text.
  EXPECT_EQ(order.shipping_status, std::nullopt);
  EXPECT_EQ(products("SPX1"), (std::vector<std::string>{"Áo", "Giày", "Váy"}));
  EXPECT_EQ(find("SPX1").items[0].sku, "SKU-A");
  EXPECT_EQ(find("SPX1").items[0].quantity, 2);
  // The dot in "1.000" separates thousands, so the quantity is a thousand and not one.
  EXPECT_EQ(find("SPX2").items[1].quantity, 1000);
  EXPECT_EQ(count_rows(pool(),
                       "SELECT count(*) FROM audit_events WHERE actor_employee_code = 'QL01' AND "
                       "action = 'ORDERS_IMPORTED' AND entity_type = 'orders' AND entity_id = "
                       "'Đơn hàng 01.csv'"),
            1);
  // The GLOB pattern asks only for a leading digit, so the time of the import need not be known.
  EXPECT_EQ(count_rows(pool(),
                       "SELECT count(*) FROM marketplace_orders WHERE source_file = 'Đơn hàng "
                       "01.csv' AND imported_at GLOB '[0-9]*' AND channel IS NULL"),
            3);
}

TEST_F(ImportOrders, AReimportReplacesTheLinesOfItsCodesOnly) {
  ASSERT_TRUE(import(csv("first.csv", TEN_ROWS)).has_value());
  // If lines were added instead of replaced, SPX1 would now have six lines and not three.
  ASSERT_TRUE(import(csv("first.csv", TEN_ROWS)).has_value());
  EXPECT_EQ(products("SPX1"), (std::vector<std::string>{"Áo", "Giày", "Váy"}));
  // Set by SQL so that the next import has something to lose: deleting and inserting the order row
  // anew would drop it.
  pool().execute("UPDATE marketplace_orders SET channel = 'web' WHERE tracking_code = 'SPX1'");

  // SPX1 again with one line fewer and a blank order code; SPX2 and SPX3 not in the file.
  auto second = import(csv(
      "second.csv", {{"SPX1", "", "Đã giao", "Áo", "", "1"}, {"SPX1", "", "", "Váy", "", "1"}}));
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(second->items, 2u);
  auto order = find("SPX1");
  // A blank cell clears the stored A1; the old value is not kept as a fallback.
  EXPECT_EQ(order.order_code, std::nullopt);
  EXPECT_EQ(order.order_status, "Đã giao");
  EXPECT_EQ(order.channel, "web");  // an import never touches the channel
  EXPECT_EQ(products("SPX1"), (std::vector<std::string>{"Áo", "Váy"}));
  EXPECT_EQ(products("SPX2"), (std::vector<std::string>{"Mũ", "Khăn"}));
  EXPECT_EQ(count_rows(pool(),
                       "SELECT count(*) FROM marketplace_orders WHERE tracking_code = "
                       "'SPX2' AND source_file = 'first.csv'"),
            1);

  // A file without a product column removes the stored lines of its codes.
  auto bare = import(csv("bare.csv", {{"Mã vận đơn"}, {"SPX3"}}, false));
  // The order itself must survive: `find` below would record a failure if SPX3 were gone along
  // with its lines.
  ASSERT_TRUE(bare.has_value()) << bare.error();
  EXPECT_EQ(bare->items, 0u);
  EXPECT_TRUE(find("SPX3").items.empty());
}

TEST_F(ImportOrders, AFailureOnTheLastLineLeavesEverythingAsBefore) {
  ASSERT_TRUE(import(csv("first.csv", TEN_ROWS)).has_value());
  // RAISE(ABORT) undoes only the statement that fails and leaves the transaction open, so the
  // order rows written by other statements disappear only if the import rolls back.
  ASSERT_TRUE(pool()
                  .execute_batch("CREATE TRIGGER refuse_last BEFORE INSERT ON "
                                 "marketplace_order_items WHEN NEW.product_name = 'LAST' BEGIN "
                                 "SELECT RAISE(ABORT, 'injected failure'); END")
                  .has_value());
  // SPX1 replaces a stored order and SPX9 is new, so the rollback has to restore old lines as well
  // as remove new ones.
  auto failed = import(csv("second.csv", {{"SPX1", "", "", "Mới", "", "1"},
                                          {"SPX9", "Z", "", "Khác", "", "1"},
                                          {"SPX9", "Z", "", "LAST", "", "1"}}));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "Không đọc được file đơn hàng: injected failure");
  EXPECT_EQ(products("SPX1"), (std::vector<std::string>{"Áo", "Giày", "Váy"}));
  EXPECT_EQ(find("SPX1").order_code, "A1");
  EXPECT_EQ(count_rows(pool(),
                       "SELECT count(*) FROM marketplace_orders WHERE tracking_code = "
                       "'SPX9'"),
            0);
  EXPECT_EQ(audit_rows(), 1);
}

// Orders are written while the file is still being read: a refusal far into
// the file, after many batches went in, still leaves nothing of it behind.
TEST_F(ImportOrders, AFileRefusedAfterManyRowsLeavesEverythingAsBefore) {
  ASSERT_TRUE(import(csv("first.csv", TEN_ROWS)).has_value());
  Rows rows;
  for (int i = 0; i < 5000; ++i) {
    std::string code = "NEW" + std::to_string(i);
    rows.push_back({code, "N", "", "Hàng " + code, "", "1"});
  }
  rows.push_back({"SPX1", "", "", "Mới", "", "1"});
  // One cell more than the 16,384 columns an Excel sheet can hold. As the last row, it is refused
  // only after the rows before it have been read.
  rows.push_back(std::vector<std::string>(16'385, "x"));
  auto failed = import(csv("second.csv", rows));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(),
            "Không đọc được file đơn hàng: " + std::string(sheets::ROW_TOO_WIDE_TEXT));
  EXPECT_EQ(count_rows(pool(), "SELECT count(*) FROM marketplace_orders"), 3);
  EXPECT_EQ(count_rows(pool(), "SELECT count(*) FROM marketplace_order_items"), 7);
  EXPECT_EQ(products("SPX1"), (std::vector<std::string>{"Áo", "Giày", "Váy"}));
  EXPECT_EQ(audit_rows(), 1);
}

// The rows wait in the import's own staging tables until the file is read to
// its end: while another writer holds the database (a recording starting), a
// file refused halfway is answered at once and never waits for the lock.
TEST_F(ImportOrders, AFileRefusedHalfwayNeverWaitsForTheWriteLock) {
  Rows rows;
  for (int i = 0; i < 2000; ++i) rows.push_back({"SPX" + std::to_string(i), "", "", "Áo", "", "1"});
  rows.push_back(std::vector<std::string>(16'385, "x"));
  std::string path = csv("refused.csv", rows);
  auto writer = pool().acquire();
  ASSERT_TRUE(writer.has_value());
  // BEGIN IMMEDIATE takes SQLite's write lock at once, where a plain BEGIN would wait for the
  // first write. The import runs on this same thread, so the lock cannot be released before it
  // returns.
  ASSERT_TRUE((*writer)->execute_batch("BEGIN IMMEDIATE").has_value());
  auto failed = import(path);
  // Ends the transaction before the result is checked, so a failed check cannot leave the lock
  // held.
  ASSERT_TRUE((*writer)->execute_batch("ROLLBACK").has_value());
  ASSERT_FALSE(failed.has_value());
  // The text is the proof: an import that needed the lock would have failed on the lock and not on
  // the row's width.
  EXPECT_EQ(failed.error(),
            "Không đọc được file đơn hàng: " + std::string(sheets::ROW_TOO_WIDE_TEXT));
  EXPECT_EQ(count_rows(pool(), "SELECT count(*) FROM marketplace_orders"), 0);
}

// Many rows of one tracking code: every line is stored, in file order, and
// none is held in memory until the end.
TEST_F(ImportOrders, ManyLinesOfOneOrderAreAllStoredInOrder) {
  // With 5,000 rows this makes about 10 MB of product names for a single order.
  const std::string name(2000, 'x');
  Rows rows;
  for (int i = 0; i < 5'000; ++i) {
    // Odd rows use lower case, so the order count of 1 also shows that both spellings meet in one
    // order.
    rows.push_back({i % 2 ? "spx1" : "SPX1", "A", "", name + std::to_string(i), "", "1"});
  }
  auto result = import(csv("one-order.csv", rows));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->orders, 1u);
  EXPECT_EQ(result->items, 5'000u);
  auto names = products("SPX1");
  ASSERT_EQ(names.size(), 5'000u);
  for (int i : {0, 1, 2'499, 4'999}) EXPECT_EQ(names[i], name + std::to_string(i));
}

// Orders and lines are written many to a statement: a file of more orders and
// lines than one statement takes keeps every line with its order, in file order,
// and a re-import with other line counts leaves exactly the new lines.
TEST_F(ImportOrders, ALongFileKeepsEveryLineWithItsOrder) {
  // Two files with other line counts: 300 lines, then 225.
  auto lines = [](int order, int shift) { return shift == 0 ? 1 + order % 3 : 1 + order % 2; };
  // With shift 0, orders take 1, 2 or 3 lines in turn: 50 * (1 + 2 + 3) = 300. With shift 1 they
  // take 1 or 2: 75 * (1 + 2) = 225.
  auto file = [&](const std::string& name, int shift) {
    Rows rows;
    for (int order = 0; order < 150; ++order) {
      for (int line = 0; line < lines(order, shift); ++line) {
        rows.push_back({"SPX" + std::to_string(order), "O" + std::to_string(order), "",
                        "P" + std::to_string(order) + "-" + std::to_string(line), "", "1"});
      }
    }
    return csv(name, rows);
  };
  auto expected = [&](int order, int shift) {
    std::vector<std::string> names;
    for (int line = 0; line < lines(order, shift); ++line) {
      names.push_back("P" + std::to_string(order) + "-" + std::to_string(line));
    }
    return names;
  };
  // The second pass imports the same 150 codes, so some orders shrink and others grow: order 2
  // goes from 3 lines to 1, order 3 from 1 to 2.
  for (int shift : {0, 1}) {
    auto result = import(file("long" + std::to_string(shift) + ".csv", shift));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->orders, 150u);
    EXPECT_EQ(result->items, shift == 0 ? 300u : 225u);
    // The table's total must match this file alone, which exposes any line left from the first
    // pass.
    EXPECT_EQ(count_rows(pool(), "SELECT count(*) FROM marketplace_order_items"),
              static_cast<std::int64_t>(result->items));
    for (int order = 0; order < 150; ++order) {
      std::string code = "SPX" + std::to_string(order);
      ASSERT_EQ(products(code), expected(order, shift)) << code;
      EXPECT_EQ(find(code).order_code, "O" + std::to_string(order));
    }
  }
}

// A tracking code given twice replaces the lines stored with its first entry.
TEST_F(ImportOrders, ARepeatedOrderReplacesItsEarlierLines) {
  auto order = [](std::string code, std::vector<std::string> products) {
    records::MarketplaceOrder result;
    result.tracking_code = std::move(code);
    for (auto& product : products) result.items.push_back({.product_name = product, .quantity = 1});
    return result;
  };
  // Goes straight to the store, with SPX1 as two separate entries in one call.
  application::ParsedOrders parsed;
  parsed.orders = {order("SPX1", {"Áo", "Mũ"}), order("SPX2", {"Giày"}), order("SPX1", {"Váy"})};
  auto stored = application::store_orders(pool(), parsed, "repeat.csv", "1734567890");
  ASSERT_TRUE(stored.has_value()) << stored.error();
  // Counts lines written, 2 + 1 + 1, although only two remain once the second SPX1 entry has
  // replaced the first.
  EXPECT_EQ(*stored, 4u);
  EXPECT_EQ(products("SPX1"), (std::vector<std::string>{"Váy"}));
  EXPECT_EQ(products("SPX2"), (std::vector<std::string>{"Giày"}));
}

TEST_F(ImportOrders, FailuresCarryThePrefixAndWriteNothing) {
  struct Case {
    std::string path;
    std::string error;
  };
  auto root = app_.data_root().parent_path();
  testing::write_file(root / "orders.pdf", "%PDF");
  const Case cases[] = {
      {csv("nocol.csv", {{"Mã đơn hàng", "Tên sản phẩm"}, {"A", "B"}}, false),
       "Không đọc được file đơn hàng: file thiếu cột mã vận đơn"},
      {(root / "orders.pdf").string(),
       "Không đọc được file đơn hàng: chỉ hỗ trợ file .csv, .xlsx hoặc .xls"},
  };
  for (const auto& c : cases) {
    auto result = import(c.path);
    ASSERT_FALSE(result.has_value()) << c.path;
    EXPECT_EQ(result.error(), c.error);
  }
  auto missing = import((root / "missing.xlsx").string());
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().starts_with("Không đọc được file đơn hàng: ")) << missing.error();
  EXPECT_EQ(count_rows(pool(), "SELECT count(*) FROM marketplace_orders"), 0);
  EXPECT_EQ(audit_rows(), 0);
}

TEST_F(ImportOrders, RowsThatAreNotUtf8AreCountedAsSkipped) {
  auto path = app_.data_root().parent_path() / "legacy.csv";
  // The bytes 0xC1 and 0xFB cannot occur in UTF-8, so the SPX2 row is dropped while the rows
  // around it are still stored.
  testing::write_file(path, "Mã vận đơn,Tên sản phẩm\nSPX1,Áo\nSPX2,\xC1o c\xFB\nSPX3,Mũ\n");
  auto result = import(path.string());
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->orders, 2u);
  EXPECT_EQ(result->skipped_rows, 1u);
}

TEST_F(ImportOrders, AHeaderOnlyFileStillCommitsAndAudits) {
  // The default header is still written, so the tracking column is present and the file is valid
  // with nothing in it.
  auto result = import(csv("empty.csv", {}));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->orders, 0u);
  EXPECT_EQ(result->items, 0u);
  EXPECT_EQ(result->skipped_rows, 0u);
  EXPECT_EQ(audit_rows(), 1);
}

TEST_F(ImportOrders, RolesAndLookups) {
  ASSERT_TRUE(import(csv("first.csv", TEN_ROWS)).has_value());
  ASSERT_TRUE(import(csv("bare.csv", {{"Mã vận đơn"}, {"SPX7"}}, false)).has_value());
  sign_in("NV01");
  auto refused = import(csv("again.csv", TEN_ROWS));
  ASSERT_FALSE(refused.has_value());
  // A refusal by role comes back as the bare code, without the prefix that file errors carry.
  EXPECT_EQ(refused.error(), "UNAUTHORIZED");

  // A packer looks orders up; blanks, lower case, empty text, no items.
  EXPECT_EQ(find("\tspx2  ").order_code, "B1");
  EXPECT_TRUE(find("SPX7").items.empty());
  // A blank or unknown code is a successful lookup that holds no order, so the outer value is set
  // and the inner one is not.
  for (const char* code : {"", "   ", "SPX404"}) {
    auto none = find_order(app_.state(), code);
    ASSERT_TRUE(none.has_value()) << none.error();
    EXPECT_FALSE(none->has_value()) << code;
  }
  app_.state().signed_in_employee->sign_out();
  auto signed_out = find_order(app_.state(), "SPX1");
  ASSERT_FALSE(signed_out.has_value());
  EXPECT_EQ(signed_out.error(), "UNAUTHORIZED");
}

TEST_F(ImportOrders, EveryWorkbookFormatImports) {
  using testing::TestCell;
  // The tracking code is a numeric cell here and must come back as its plain twelve digits, with
  // no decimal point or exponent.
  testing::TestSheet sheet{
      .rows = {{TestCell::of("Mã vận đơn"), TestCell::of("Tên sản phẩm"), TestCell::of("Số lượng")},
               {TestCell::num(123456789012), TestCell::of("Áo"), TestCell::num(2)}}};
  auto root = app_.data_root().parent_path();
  testing::write_xlsx(root / "a.xlsx", sheet);
  testing::write_xlsx(root / "b.xlsm", sheet, true);
  testing::write_xlsb(root / "c.xlsb", sheet);
  testing::write_xls(root / "d.xls", sheet);
  for (const char* name : {"a.xlsx", "b.xlsm", "c.xlsb", "d.xls"}) {
    auto result = import((root / name).string());
    ASSERT_TRUE(result.has_value()) << name << ": " << result.error();
    // The files share one code, so the quantity below could also come from the previous format;
    // this count shows that the current file gave a line.
    EXPECT_EQ(result->items, 1u) << name;
    EXPECT_EQ(find("123456789012").items.at(0).quantity, 2) << name;
  }
}

}  // namespace
}  // namespace lumetra::commands
