/*
 * Maps spreadsheet rows to marketplace orders and their items, finding the columns by header text
 * instead of by fixed position. The first row fed in is the header and fixes a column for each
 * recognised field; later rows are read through those columns and passed on as an order, then an
 * item. The collector merges rows that share a tracking code into one order. finish comes after
 * the last row: it gives the counts, or an error if no tracking column was found.
 */
#include "application/orders/columns.h"

#include <algorithm>
#include <charconv>

#include "application/orders/text.h"
#include "base/text.h"

namespace lumetra::application {
namespace {

// Aliases are compared byte for byte with normalised headers, so a new one must be written in the
// form normalize_header produces. Order within a table matters only between aliases of equal
// length, because find_column tries longer ones first.
constexpr std::string_view TRACKING_ALIASES[] = {
    "ma van don", "tracking number", "tracking code", "ma van chuyen", "awb", "waybill"};
constexpr std::string_view ORDER_CODE_ALIASES[] = {"ma don hang", "order id", "order sn", "ma don"};
constexpr std::string_view ORDER_STATUS_ALIASES[] = {"trang thai don hang", "order status",
                                                     "trang thai don"};
constexpr std::string_view SHIPPING_STATUS_ALIASES[] = {"trang thai gui hang", "shipping status",
                                                        "trang thai van chuyen"};
constexpr std::string_view BUYER_ALIASES[] = {"nguoi mua", "buyer", "ten khach hang", "khach hang"};
constexpr std::string_view PRODUCT_ALIASES[] = {"ten san pham", "product name", "san pham"};
constexpr std::string_view VARIATION_ALIASES[] = {"phan loai hang", "variation", "phan loai"};
constexpr std::string_view SKU_ALIASES[] = {"sku phan loai hang", "sku", "ma sku"};
constexpr std::string_view QUANTITY_ALIASES[] = {"so luong", "quantity", "sl"};

// The order here affects only the sequence of searches; a column's slot comes from the enum value
// through index_of.
constexpr std::array<OrderField, ORDER_FIELD_COUNT> FIELDS = {
    OrderField::TrackingCode,   OrderField::OrderCode, OrderField::OrderStatus,
    OrderField::ShippingStatus, OrderField::BuyerName, OrderField::ProductName,
    OrderField::Variation,      OrderField::Sku,       OrderField::Quantity,
};

std::size_t index_of(OrderField field) {
  return static_cast<std::size_t>(field);
}

// The trimmed cell of `field`'s column, absent when the column was not found,
// the row has no such cell, or it is blank.
std::optional<std::string> field_text(std::span<const sheets::SheetCell> cells,
                                      std::optional<std::uint32_t> column) {
  if (!column) return std::nullopt;
  // Cells ascend by column; CSV rows hold every column, so look there first.
  std::string_view text;
  // The direct hit works when no earlier column is left out. With cells at columns 0, 2 and 5,
  // asking for column 2 finds column 5 at index 2, so the binary search takes over and finds it at
  // index 1. That search relies on the ascending order.
  if (*column < cells.size() && cells[*column].column == *column) {
    text = cells[*column].text;
  } else {
    auto found = std::ranges::lower_bound(cells, *column, {}, &sheets::SheetCell::column);
    if (found == cells.end() || found->column != *column) return std::nullopt;
    text = found->text;
  }
  text = base::trim_white_space(text);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

}  // namespace

std::span<const std::string_view> order_column_aliases(OrderField field) {
  switch (field) {
    case OrderField::TrackingCode:
      return TRACKING_ALIASES;
    case OrderField::OrderCode:
      return ORDER_CODE_ALIASES;
    case OrderField::OrderStatus:
      return ORDER_STATUS_ALIASES;
    case OrderField::ShippingStatus:
      return SHIPPING_STATUS_ALIASES;
    case OrderField::BuyerName:
      return BUYER_ALIASES;
    case OrderField::ProductName:
      return PRODUCT_ALIASES;
    case OrderField::Variation:
      return VARIATION_ALIASES;
    case OrderField::Sku:
      return SKU_ALIASES;
    case OrderField::Quantity:
      return QUANTITY_ALIASES;
  }
  return {};
}

// Keeps one entry per header, in order, so an index from find_column also fits the original
// headers.
std::vector<std::string> normalize_headers(std::span<const std::string> headers) {
  std::vector<std::string> out;
  out.reserve(headers.size());
  for (const auto& header : headers) out.push_back(normalize_header(header));
  return out;
}

// Expects headers that are already normalised. A longer alias wins even when it is only part of a
// header and a shorter one would match exactly; within one pass the leftmost column wins.
std::optional<std::size_t> find_column(std::span<const std::string> headers,
                                       std::span<const std::string_view> aliases) {
  std::vector<std::string_view> ordered(aliases.begin(), aliases.end());
  // Longest first, so that a specific name beats a general one: with "sku san pham" and "ten san
  // pham", the product name is found in the second column, whereas trying "san pham" first would
  // pick the first.
  std::ranges::stable_sort(ordered, std::ranges::greater{}, &std::string_view::size);
  for (std::string_view alias : ordered) {
    // Whole headers are tried before parts. With "sku phan loai hang" followed by "phan loai
    // hang", the variation is the second column, although the first contains the alias too.
    for (std::size_t i = 0; i < headers.size(); ++i) {
      if (headers[i] == alias) return i;
    }
    for (std::size_t i = 0; i < headers.size(); ++i) {
      if (headers[i].find(alias) != std::string::npos) return i;
    }
  }
  return std::nullopt;
}

// Gives at least 1 whatever the cell holds: blank, non-numeric, zero, negative and overflowing
// values all become 1.
std::int64_t parse_quantity(std::string_view cell) {
  std::string digits;
  for (char c : base::trim_white_space(cell)) {
    // Commas and dots are dropped as digit grouping, so "1,200" and "1.200" both give 1200.
    if (c != ',' && c != '.') digits += c;
  }
  std::string_view rest = base::trim_white_space(digits);
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  // from_chars takes a leading "-" but no "+", and nothing but ASCII digits after it.
  std::int64_t value = 0;
  auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  // Comparing the end pointer rejects trailing text: "3 pcs" parses as 3 but stops early, so the
  // result is 1.
  if (rest.empty() || result.ec != std::errc() || result.ptr != rest.data() + rest.size() ||
      (rest.size() > 1 && rest[0] == '-' && rest[1] == '+') || value < 1) {
    return 1;
  }
  return value;
}

// Row numbers must rise from call to call, as the gap is computed in unsigned arithmetic. Rows
// before the header are not counted as skipped.
void OrderRowMapper::on_row(std::uint64_t row, std::span<const sheets::SheetCell> cells) {
  if (!has_header_) {
    has_header_ = true;
    last_row_ = row;
    on_header(cells);
    return;
  }
  // Rows between two reported rows hold no value: no tracking code either.
  counts_.skipped_rows += row - last_row_ - 1;
  last_row_ = row;
  on_data(cells);
}

// Such a record counts in both figures, so skipped_rows includes the unreadable ones.
void OrderRowMapper::on_unreadable_record() {
  ++counts_.skipped_rows;
  ++counts_.unreadable_rows;
}

void OrderRowMapper::on_header(std::span<const sheets::SheetCell> cells) {
  // Header cells keyed by their column; columns without a cell have an empty header.
  std::vector<std::string> headers(cells.empty() ? 0 : cells.back().column + 1);
  for (const auto& cell : cells) headers[cell.column] = normalize_header(cell.text);
  for (OrderField field : FIELDS) {
    // Fields are searched independently of each other, so one column may serve two of them.
    auto column = find_column(headers, order_column_aliases(field));
    if (column) columns_[index_of(field)] = static_cast<std::uint32_t>(*column);
  }
}

void OrderRowMapper::on_data(std::span<const sheets::SheetCell> cells) {
  auto tracking_column = columns_[index_of(OrderField::TrackingCode)];
  if (!tracking_column) return;  // finish() reports the missing column
  auto tracking = field_text(cells, tracking_column);
  if (!tracking) {
    ++counts_.skipped_rows;
    return;
  }
  records::MarketplaceOrder order;
  order.tracking_code = normalize_tracking_code(*tracking);
  order.order_code = field_text(cells, columns_[index_of(OrderField::OrderCode)]);
  order.order_status = field_text(cells, columns_[index_of(OrderField::OrderStatus)]);
  order.shipping_status = field_text(cells, columns_[index_of(OrderField::ShippingStatus)]);
  order.buyer_name = field_text(cells, columns_[index_of(OrderField::BuyerName)]);
  // Copied before the order is moved away, because the item below still needs the code.
  std::string code = order.tracking_code;
  // The order goes first, since the collector looks up an item's order by its code. A row without
  // a product name still yields its order, only no item.
  orders_.on_order(std::move(order));
  auto product = field_text(cells, columns_[index_of(OrderField::ProductName)]);
  if (!product) return;
  auto quantity = field_text(cells, columns_[index_of(OrderField::Quantity)]);
  orders_.on_item(code,
                  records::MarketplaceOrderItem{
                      .product_name = std::move(*product),
                      .variation = field_text(cells, columns_[index_of(OrderField::Variation)]),
                      .sku = field_text(cells, columns_[index_of(OrderField::Sku)]),
                      .quantity = quantity ? parse_quantity(*quantity) : 1,
                  });
}

std::expected<MappedRows, std::string> OrderRowMapper::finish() const {
  if (!columns_[index_of(OrderField::TrackingCode)]) {
    return std::unexpected(std::string(MISSING_TRACKING_COLUMN_TEXT));
  }
  return counts_;
}

// The first row with a tracking code sets the order's fields; later rows with that code add only
// items. Positions are stored as indexes, which stay valid when the vector grows.
void OrderMapper::Collector::on_order(records::MarketplaceOrder order) {
  if (positions.try_emplace(order.tracking_code, parsed.orders.size()).second) {
    parsed.orders.push_back(std::move(order));
  }
}

void OrderMapper::Collector::on_item(const std::string& tracking_code,
                                     records::MarketplaceOrderItem item) {
  // at() throws for a code that on_order has not seen.
  parsed.orders[positions.at(tracking_code)].items.push_back(std::move(item));
}

// Callable only on an rvalue, because the collected orders are moved out and the mapper is spent
// afterwards.
std::expected<ParsedOrders, std::string> OrderMapper::finish() && {
  auto counts = rows_.finish();
  if (!counts) return std::unexpected(std::move(counts).error());
  collected_.parsed.skipped_rows = counts->skipped_rows;
  collected_.parsed.unreadable_rows = counts->unreadable_rows;
  return std::move(collected_.parsed);
}

std::expected<ParsedOrders, std::string> map_order_columns(
    std::span<const std::string> headers, std::span<const std::vector<std::string>> rows) {
  OrderMapper mapper;
  std::vector<sheets::SheetCell> cells;
  auto feed = [&](std::uint64_t row, std::span<const std::string> texts) {
    cells.clear();
    // Empty texts get a cell too, so each cell's index equals its column and field_text finds it
    // directly.
    for (std::size_t i = 0; i < texts.size(); ++i) {
      cells.push_back({static_cast<std::uint32_t>(i), texts[i]});
    }
    mapper.on_row(row, cells);
  };
  // The headers are row 0 and the data follows without gaps, so only rows with a blank tracking
  // code count as skipped.
  feed(0, headers);
  for (std::size_t i = 0; i < rows.size(); ++i) feed(i + 1, rows[i]);
  return std::move(mapper).finish();
}

}  // namespace lumetra::application
