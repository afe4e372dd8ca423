#include "application/orders_writer.h"

#include "base/expected.h"

namespace lumetra::application {
namespace {

// A marketplace export runs to 100,000 lines. Each statement carries a batch of
// orders or lines: SQLite's work per statement (opening and closing its
// statement journal, the AUTOINCREMENT counter, the foreign-key counters)
// would otherwise outweigh the work per row. The statements of a full batch
// are prepared once for the whole file; the last, shorter batch has its own.
constexpr std::size_t ORDERS_PER_STATEMENT = 32;
constexpr std::size_t ITEMS_PER_STATEMENT = 64;

std::string repeated(std::string_view one, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ", ";
    text += one;
  }
  return text;
}

std::string delete_items_sql(std::size_t orders) {
  return "DELETE FROM marketplace_order_items WHERE tracking_code IN (" + repeated("?", orders) +
         ")";
}

std::string upsert_orders_sql(std::size_t orders) {
  return "INSERT INTO marketplace_orders (tracking_code, order_code, order_status, "
         "shipping_status, buyer_name, channel, imported_at, source_file) VALUES " +
         repeated("(?, ?, ?, ?, ?, ?, ?, ?)", orders) +
         " ON CONFLICT(tracking_code) DO UPDATE SET order_code = excluded.order_code, "
         "order_status = excluded.order_status, shipping_status = excluded.shipping_status, "
         "buyer_name = excluded.buyer_name, imported_at = excluded.imported_at, "
         "source_file = excluded.source_file";
}

std::string insert_items_sql(std::size_t items) {
  return "INSERT INTO marketplace_order_items (tracking_code, product_name, variation, sku, "
         "quantity) VALUES " +
         repeated("(?, ?, ?, ?, ?)", items);
}

}  // namespace

db::Result<void> BatchStatements::run(std::size_t rows, db::Params params) {
  auto found = statements_.find(rows);
  if (found == statements_.end()) {
    LUMETRA_TRY(auto statement, transaction_->prepare(sql_(rows)));
    found = statements_.emplace(rows, std::move(statement)).first;
  }
  return found->second.run_with(params);
}

OrderWriter::OrderWriter(db::Transaction& transaction, std::string_view source_file,
                         std::string_view imported_at, bool codes_may_repeat)
    : source_file_(source_file),
      imported_at_(imported_at),
      codes_may_repeat_(codes_may_repeat),
      delete_items_(transaction, delete_items_sql),
      upsert_orders_(transaction, upsert_orders_sql),
      insert_items_(transaction, insert_items_sql) {
  orders_.reserve(ORDERS_PER_STATEMENT);
  items_.reserve(ITEMS_PER_STATEMENT);
}

void OrderWriter::keep(db::Result<void> outcome) {
  if (!outcome && !failure_) failure_ = std::move(outcome).error();
}

void OrderWriter::on_order(records::MarketplaceOrder order) {
  if (failure_) return;
  // A repeated code must not lose lines that are still waiting to be written.
  if (codes_may_repeat_) keep(flush_items());
  orders_.push_back(std::move(order));
  if (codes_may_repeat_ || orders_.size() == ORDERS_PER_STATEMENT) keep(flush_orders());
}

void OrderWriter::on_item(const std::string& tracking_code, records::MarketplaceOrderItem item) {
  if (failure_) return;
  items_.emplace_back(tracking_code, std::move(item));
  if (items_.size() == ITEMS_PER_STATEMENT) keep(flush_items());
}

db::Result<void> OrderWriter::flush_orders() {
  if (orders_.empty()) return {};
  params_.clear();
  for (const auto& order : orders_) params_.push_back(db::Param::borrowed(order.tracking_code));
  LUMETRA_TRY_VOID(delete_items_.run(orders_.size(), params_));
  params_.clear();
  for (const auto& order : orders_) {
    params_.push_back(db::Param::borrowed(order.tracking_code));
    params_.push_back(db::Param::borrowed(order.order_code));
    params_.push_back(db::Param::borrowed(order.order_status));
    params_.push_back(db::Param::borrowed(order.shipping_status));
    params_.push_back(db::Param::borrowed(order.buyer_name));
    params_.emplace_back(nullptr);  // the channel: an export does not name it
    params_.push_back(db::Param::borrowed(imported_at_));
    params_.push_back(db::Param::borrowed(source_file_));
  }
  LUMETRA_TRY_VOID(upsert_orders_.run(orders_.size(), params_));
  orders_.clear();
  return {};
}

db::Result<void> OrderWriter::flush_items() {
  if (items_.empty()) return {};
  // Lines refer to their orders (the foreign key), and an order's old lines
  // must be gone before its new ones arrive: the orders go first.
  LUMETRA_TRY_VOID(flush_orders());
  params_.clear();
  for (const auto& [code, item] : items_) {
    params_.push_back(db::Param::borrowed(code));
    params_.push_back(db::Param::borrowed(item.product_name));
    params_.push_back(db::Param::borrowed(item.variation));
    params_.push_back(db::Param::borrowed(item.sku));
    params_.emplace_back(item.quantity);
  }
  LUMETRA_TRY_VOID(insert_items_.run(items_.size(), params_));
  items_written_ += items_.size();
  items_.clear();
  return {};
}

db::Result<std::uint64_t> OrderWriter::finish() {
  if (!failure_) keep(flush_items());
  if (!failure_) keep(flush_orders());
  if (failure_) return std::unexpected(*failure_);
  return items_written_;
}

}  // namespace lumetra::application
