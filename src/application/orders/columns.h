#pragma once
// Finding the order columns of a marketplace export by their headers, and
// grouping its rows into orders with their product lines. Rows are taken one
// at a time (OrderRowMapper is a sheet sink) and handed on as orders and
// product lines, so an import need hold neither the sheet nor its orders.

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

// Takes the orders of a sheet as its rows are mapped. Every row that has a
// tracking code names its order, with the fields of that row (only the first
// row of a code counts: later rows never change an order), then gives its
// product line, if it has one.
class OrderSink {
 public:
  virtual ~OrderSink() = default;
  virtual void on_order(records::MarketplaceOrder order) = 0;
  virtual void on_item(const std::string& tracking_code, records::MarketplaceOrderItem item) = 0;
  // True once the sink cannot take more (it failed); the reading stops.
  virtual bool stopped() const { return false; }
};

// What mapping counted, besides what went to the order sink.
struct MappedRows {
  std::uint64_t skipped_rows = 0;     // rows without a usable tracking code
  std::uint64_t unreadable_rows = 0;  // of those, CSV records that were not UTF-8
};

// The sheet sink that maps rows to orders as they come and hands them on. The
// first row is the header row; rows between two reported rows are blank rows
// and are skipped. It keeps nothing of the rows: grouping by tracking code is
// the order sink's.
class OrderRowMapper : public sheets::SheetSink {
 public:
  explicit OrderRowMapper(OrderSink& orders) : orders_(orders) {}

  void on_row(std::uint64_t row, std::span<const sheets::SheetCell> cells) override;
  void on_unreadable_record() override;
  bool stopped() const override { return orders_.stopped(); }

  // The counts, or "file thiếu cột mã vận đơn" when no header named the tracking
  // code (also when the table had no header row at all).
  std::expected<MappedRows, std::string> finish() const;

 private:
  void on_header(std::span<const sheets::SheetCell> cells);
  void on_data(std::span<const sheets::SheetCell> cells);

  OrderSink& orders_;
  bool has_header_ = false;
  std::uint64_t last_row_ = 0;
  std::array<std::optional<std::uint32_t>, ORDER_FIELD_COUNT> columns_{};
  MappedRows counts_;
};

// Maps rows to orders kept in memory, for callers that want the whole result.
class OrderMapper : public sheets::SheetSink {
 public:
  OrderMapper() : rows_(collected_) {}
  OrderMapper(const OrderMapper&) = delete;
  OrderMapper& operator=(const OrderMapper&) = delete;

  void on_row(std::uint64_t row, std::span<const sheets::SheetCell> cells) override {
    rows_.on_row(row, cells);
  }
  void on_unreadable_record() override { rows_.on_unreadable_record(); }

  // The orders, or "file thiếu cột mã vận đơn" as OrderRowMapper::finish.
  std::expected<ParsedOrders, std::string> finish() &&;

 private:
  class Collector : public OrderSink {
   public:
    ParsedOrders parsed;
    std::unordered_map<std::string, std::size_t> positions;
    void on_order(records::MarketplaceOrder order) override;
    void on_item(const std::string& tracking_code, records::MarketplaceOrderItem item) override;
  };
  Collector collected_;
  OrderRowMapper rows_;
};

// The whole-grid entry point: headers as read and rows of cells, mapped in one go.
std::expected<ParsedOrders, std::string> map_order_columns(
    std::span<const std::string> headers, std::span<const std::vector<std::string>> rows);

}  // namespace lumetra::application
