/*
 * Checks how header and cell text become orders, on values held in memory and with no spreadsheet
 * read. The tests climb in layers: headers are folded into keys, keys are matched with a field's
 * aliases to find a column, and whole grids are then mapped into orders grouped by tracking code.
 * Tests share no state, so each can run alone. Most are tables of cases whose label or input is
 * printed on failure.
 */
#include <gtest/gtest.h>

#include "application/orders/columns.h"
#include "application/orders/text.h"

namespace lumetra::application {
namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(NormalizeHeader, FoldsVietnameseAndSeparators) {
  struct Case {
    std::string header;
    std::string key;
  };
  // A key has no blank at either end, so the closing bracket of "(AWB)" leaves nothing behind, and
  // a header made of separators alone gives the empty key.
  const Case cases[] = {
      {"Mã vận đơn", "ma van don"},
      {"Tracking Number (AWB)", "tracking number awb"},
      {"SKU phân loại hàng", "sku phan loai hang"},
      {"Số lượng", "so luong"},
      {"order_sn", "order sn"},
      {"  Mã vận đơn (bắt buộc) ", "ma van don bat buoc"},
      {"MÃ VẬN ĐƠN", "ma van don"},           // capitals fold after lower-casing
      {"Tên  --  sản/phẩm", "ten san pham"},  // runs of separators become one blank
      {"Ỳ Ỵ Ỷ Ỹ Ý ỳ ý", "y y y y y y y"},
      {"Größe Ärger", "größe ärger"},  // letters outside the table stay
      {"数量²", "数量²"},              // other scripts and numerics stay
      {"Mã\u0301", "ma"},              // a combining mark is a separator
      {"(—)", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_header(c.header), c.key) << c.header;
  }
}

// Upper-casing may add letters: the six of "straße" become the seven of "STRASSE", so the result
// can't be built letter for letter in place. The wide blank U+3000 and the no-break space U+00A0
// are trimmed like ordinary blanks.
TEST(NormalizeTrackingCode, TrimsAndUpperCasesWithFullCaseMapping) {
  EXPECT_EQ(normalize_tracking_code("  spx123 \t"), "SPX123");
  EXPECT_EQ(normalize_tracking_code("straße"), "STRASSE");
  EXPECT_EQ(normalize_tracking_code("\u3000đơn1\u00A0"), "ĐƠN1");
  EXPECT_EQ(normalize_tracking_code("   "), "");
}

// Headers are folded first because aliases are compared with keys, not with the text of the sheet.
// The index returned counts from 0 over the headers as given.
std::optional<std::size_t> column_for(OrderField field, std::vector<std::string> headers) {
  return find_column(normalize_headers(headers), order_column_aliases(field));
}

TEST(FindColumn, ChoosesByAliasLengthExactBeforeContained) {
  struct Case {
    const char* name;
    OrderField field;
    std::vector<std::string> headers;
    std::optional<std::size_t> expected;
  };
  // "ma van chuyen" and "tracking code" both have 13 characters, so only their place in the alias
  // table can decide; "ma van don" has 10 and loses to either. In the variation case columns 1 and
  // 2 both contain "phan loai hang" and the lower one wins, so one column may serve both Sku and
  // Variation.
  const Case cases[] = {
      {"contained alias", OrderField::TrackingCode, {"STT", "Mã vận đơn (bắt buộc)"}, 1},
      {"equal length: table order wins",
       OrderField::TrackingCode,
       {"Mã vận chuyển", "Tracking Code"},
       1},
      {"longer alias tried first", OrderField::TrackingCode, {"Mã vận đơn", "Mã vận chuyển"}, 1},
      {"exact sku before contained",
       OrderField::Sku,
       {"Tên sản phẩm", "SKU phân loại hàng", "Tên phân loại hàng"},
       1},
      {"variation found inside the sku header",
       OrderField::Variation,
       {"Tên sản phẩm", "SKU phân loại hàng", "Tên phân loại hàng"},
       1},
      {"first equal header", OrderField::Quantity, {"SL", "Số lượng", "Số lượng"}, 1},
      {"no alias", OrderField::BuyerName, {"Mã vận đơn", "Địa chỉ"}, std::nullopt},
      {"empty header never matches", OrderField::OrderCode, {"", "---"}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(column_for(c.field, c.headers), c.expected) << c.name;
  }
}

TEST(ParseQuantity, ReadsWholeNumbersOfAtLeastOne) {
  struct Case {
    std::string cell;
    std::int64_t quantity;
  };
  // Dots and commas are dropped as grouping marks, never read as a decimal point: "1.000" gives
  // 1000 and "2.5" gives 25. What can't be read, lies below 1 or overflows 64 bits falls back to
  // 1, while the largest signed 64-bit value is still kept.
  const Case cases[] = {
      {"", 1},
      {" ", 1},
      {"0", 1},
      {"-3", 1},
      {"+4", 4},
      {"1.000", 1000},
      {"1,200", 1200},
      {"2,5", 25},
      {"2.5", 25},
      {"2.0", 20},
      {" 2 ", 2},
      {"3 pcs", 1},
      {"+", 1},
      {"-", 1},
      {"99999999999999999999", 1},
      {"9223372036854775807", 9223372036854775807},
      {"1 000", 1},
      {"٣", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_quantity(c.cell), c.quantity) << "'" << c.cell << "'";
  }
}

TEST(MapOrderColumns, TheTenRowExampleGivesThreeOrdersSevenItemsTwoSkipped) {
  std::vector<std::string> headers = {"Mã vận đơn", "Mã đơn hàng", "Tên sản phẩm", "Số lượng"};
  // Rows 2 and 7 have a blank code and are skipped. SPX1 gets three items, with "spx1" joined to
  // it, and SPX2 gets two. SPX3 has three rows, but the one without a product name adds no item,
  // so it gets two: 3 + 2 + 2 = 7.
  Rows rows = {
      {"SPX1", "A1", "Áo", "2"},  {"", "A9", "Quần", "1"},    {"SPX2", "B1", "Mũ", "1"},
      {"spx1", "A2", "Giày", ""}, {"SPX3", "C1", "Tất", "3"}, {"SPX2", "B2", "Khăn", "1"},
      {"   ", "X", "Bút", "1"},   {"SPX3", "C2", "", "5"},    {"SPX1", "A3", "Váy", "1"},
      {"SPX3", "C3", "Ví", "1"},
  };
  auto parsed = map_order_columns(headers, rows);
  // This has to be an ASSERT, since the lines below dereference the result.
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  ASSERT_EQ(parsed->orders.size(), 3u);
  std::size_t items = 0;
  for (const auto& order : parsed->orders) items += order.items.size();
  EXPECT_EQ(items, 7u);
  EXPECT_EQ(parsed->skipped_rows, 2u);
  EXPECT_EQ(parsed->orders[0].tracking_code, "SPX1");
  EXPECT_EQ(parsed->orders[1].tracking_code, "SPX2");
  EXPECT_EQ(parsed->orders[2].tracking_code, "SPX3");
}

TEST(MapOrderColumns, TheFirstRowOfACodeFillsTheOrderAndEveryRowAddsItsItem) {
  std::vector<std::string> headers = {"Tracking Number", "Order ID",  "Buyer",
                                      "Product Name",    "Variation", "SKU"};
  // Four rows give three items: the third has a buyer but no product name. Its code B or C never
  // replaces the "A" of the first row.
  Rows rows = {
      {"SPX1", "A", "", "P1", "Đỏ", " "},
      {"spx1", "B", "Lan", "P2", "", "SKU2"},
      {"SPX1", "C", "Hoa", "", "", ""},
      {"SPX1", "A", "", "P1", "Đỏ", " "},
  };
  auto parsed = map_order_columns(headers, rows);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  ASSERT_EQ(parsed->orders.size(), 1u);
  const auto& order = parsed->orders[0];
  EXPECT_EQ(order.order_code, "A");
  EXPECT_EQ(order.buyer_name, std::nullopt);  // a later row never fills a blank
  EXPECT_EQ(order.order_status, std::nullopt);
  EXPECT_EQ(order.channel, std::nullopt);
  ASSERT_EQ(order.items.size(), 3u);  // identical rows stay two items
  EXPECT_EQ(order.items[0].product_name, "P1");
  EXPECT_EQ(order.items[0].variation, "Đỏ");
  // A cell holding only a blank counts as absent, just like an empty one.
  EXPECT_EQ(order.items[0].sku, std::nullopt);
  // There is no quantity column here, which gives the same 1 as an empty quantity cell.
  EXPECT_EQ(order.items[0].quantity, 1);
  EXPECT_EQ(order.items[1].product_name, "P2");
  EXPECT_EQ(order.items[1].variation, std::nullopt);
  EXPECT_EQ(order.items[1].sku, "SKU2");
  EXPECT_EQ(order.items[2].product_name, "P1");
}

TEST(MapOrderColumns, ShortRowsAndMissingColumns) {
  // Rows of differing lengths, as CSV gives them; no product column at all.
  std::vector<std::string> headers = {"STT", "Mã vận đơn", "Người mua"};
  // The first row ends before the code column. The last is a single cell whose text is ",,", as
  // nothing here parses CSV, so it has no code either; these are the two skipped rows. The third
  // ends before the buyer column.
  auto parsed =
      map_order_columns(headers, Rows{{"1"}, {"2", "SPX 123", "An"}, {"3", "SPX123"}, {",,"}});
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  ASSERT_EQ(parsed->orders.size(), 2u);  // "SPX 123" and "SPX123" are different codes
  EXPECT_EQ(parsed->orders[0].tracking_code, "SPX 123");
  EXPECT_TRUE(parsed->orders[0].items.empty());
  EXPECT_EQ(parsed->orders[1].buyer_name, std::nullopt);
  EXPECT_EQ(parsed->skipped_rows, 2u);
}

TEST(MapOrderColumns, RefusesASheetWithoutATrackingColumn) {
  // No headers, headers of other fields and empty headers must all be refused, even though the
  // row's first cell looks like a code.
  for (const auto& headers :
       std::vector<std::vector<std::string>>{{}, {"Mã đơn hàng", "Tên sản phẩm"}, {"", ""}}) {
    Rows rows = {{"SPX1", "P"}};
    auto parsed = map_order_columns(headers, rows);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), "file thiếu cột mã vận đơn");
  }
}

// A byte that isn't valid UTF-8 becomes U+FFFD, so the result can be used as text. Paths with no
// real file name, such as ".." or the root, give an empty string.
TEST(FileNameText, LastComponentAsText) {
  EXPECT_EQ(file_name_text("/tmp/x/Đơn hàng 01.xlsx"), "Đơn hàng 01.xlsx");
  EXPECT_EQ(file_name_text("/tmp/x/bad\xFF.csv"), "bad\uFFFD.csv");
  EXPECT_EQ(file_name_text("/tmp/x/.."), "");
  EXPECT_EQ(file_name_text("/"), "");
}

}  // namespace
}  // namespace lumetra::application
