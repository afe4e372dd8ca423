#pragma once
// Finding the order columns of a marketplace export by their headers, and
// grouping its rows into orders with their product lines. Rows are taken one
// at a time (OrderMapper is a sheet sink), so an import never holds the sheet.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "infrastructure/sheets/sheet_sink.h"
#include "records/results.h"

namespace lumetra::application {

enum class OrderField {
  TrackingCode,
  OrderCode,
  OrderStatus,
  ShippingStatus,
  BuyerName,
  ProductName,
  Variation,
  Sku,
  Quantity,
};
inline constexpr std::size_t ORDER_FIELD_COUNT = 9;

// The normalised header aliases of each field, in the order written (find_column
// tries them longest first).
std::span<const std::string_view> order_column_aliases(OrderField field);

inline constexpr std::string_view MISSING_TRACKING_COLUMN_TEXT = "file thiếu cột mã vận đơn";

// normalize_header over every entry.
std::vector<std::string> normalize_headers(std::span<const std::string> headers);

// The first column whose normalised header equals an alias, else the first that
// contains it; aliases are tried longest first (in bytes), equal lengths in the
// given order. An empty header never matches.
std::optional<std::size_t> find_column(std::span<const std::string> headers,
                                       std::span<const std::string_view> aliases);

// The quantity of a product line: 1 for a blank cell or anything that does not
// read as a whole number of at least 1 once commas and full stops are dropped.
std::int64_t parse_quantity(std::string_view cell);

struct ParsedOrders {
  std::vector<records::MarketplaceOrder> orders;  // by first occurrence of the tracking code
  std::uint64_t skipped_rows = 0;                 // rows without a usable tracking code
  std::uint64_t unreadable_rows = 0;              // of those, CSV records that were not UTF-8
};

// The sheet sink that maps rows to orders as they come. The first row is the
// header row; rows between two reported rows are blank rows and are skipped.
class OrderMapper : public sheets::SheetSink {
 public:
  void on_row(std::uint64_t row, std::span<const sheets::SheetCell> cells) override;
  void on_unreadable_record() override;

  // The orders, or "file thiếu cột mã vận đơn" when no header named the tracking code
  // (also when the table had no header row at all).
  std::expected<ParsedOrders, std::string> finish() &&;

 private:
  void on_header(std::span<const sheets::SheetCell> cells);
  void on_data(std::span<const sheets::SheetCell> cells);

  bool has_header_ = false;
  std::uint64_t last_row_ = 0;
  std::array<std::optional<std::uint32_t>, ORDER_FIELD_COUNT> columns_{};
  ParsedOrders parsed_;
  std::unordered_map<std::string, std::size_t> positions_;
};

// The Part-sized entry point: headers as read and rows of cells, mapped in one go.
std::expected<ParsedOrders, std::string> map_order_columns(
    std::span<const std::string> headers, std::span<const std::vector<std::string>> rows);

}  // namespace lumetra::application
