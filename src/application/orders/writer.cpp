#include "application/orders/writer.h"

#include "base/expected.h"

namespace lumetra::application {
namespace {

// A marketplace export runs to 100,000 lines. Each statement stages a batch of
// orders or lines: SQLite's work per statement would otherwise outweigh the
// work per row. The statements of a full batch are prepared once for the
// whole file; the last, shorter batch has its own.
constexpr std::size_t ORDERS_PER_STATEMENT = 32;
constexpr std::size_t ITEMS_PER_STATEMENT = 64;

constexpr std::string_view CREATE_STAGING_SQL =
    "DROP TABLE IF EXISTS temp.order_import_items; "
    "DROP TABLE IF EXISTS temp.order_import_orders; "
    "CREATE TEMP TABLE order_import_orders (seq INTEGER PRIMARY KEY, "
    "tracking_code TEXT NOT NULL UNIQUE, order_code TEXT, order_status TEXT, "
    "shipping_status TEXT, buyer_name TEXT); "
    "CREATE TEMP TABLE order_import_items (seq INTEGER PRIMARY KEY, tracking_code TEXT NOT NULL, "
    "product_name TEXT NOT NULL, variation TEXT, sku TEXT, quantity INTEGER NOT NULL);";

constexpr std::string_view DROP_STAGING_SQL =
    "DROP TABLE temp.order_import_items; DROP TABLE temp.order_import_orders;";

std::string repeated(std::string_view one, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ", ";
    text += one;
  }
  return text;
}

// A later row of a code already staged changes nothing: the first row wins.
std::string stage_orders_sql(std::size_t orders) {
  return "INSERT INTO temp.order_import_orders (tracking_code, order_code, order_status, "
         "shipping_status, buyer_name) VALUES " +
         repeated("(?, ?, ?, ?, ?)", orders) + " ON CONFLICT(tracking_code) DO NOTHING";
}

std::string stage_items_sql(std::size_t items) {
  return "INSERT INTO temp.order_import_items (tracking_code, product_name, variation, sku, "
         "quantity) VALUES " +
         repeated("(?, ?, ?, ?, ?)", items);
}

}  // namespace

db::Result<void> BatchStatements::run(std::size_t rows, db::Params params) {
  auto found = statements_.find(rows);
  if (found == statements_.end()) {
    LUMETRA_TRY(auto statement, (*transaction_)->prepare(sql_(rows)));
    found = statements_.emplace(rows, std::move(statement)).first;
  }
  return found->second.run_with(params);
}

OrderWriter::OrderWriter(db::Transaction& transaction)
    : transaction_(&transaction),
      stage_orders_(transaction, stage_orders_sql),
      stage_items_(transaction, stage_items_sql) {
  orders_.reserve(ORDERS_PER_STATEMENT);
  items_.reserve(ITEMS_PER_STATEMENT);
}

db::Result<OrderWriter> OrderWriter::open(db::Transaction& transaction) {
  LUMETRA_TRY_VOID(transaction->execute_batch(CREATE_STAGING_SQL));
  return OrderWriter(transaction);
}

void OrderWriter::keep(db::Result<void> outcome) {
  if (!outcome && !failure_) failure_ = std::move(outcome).error();
}

void OrderWriter::on_order(records::MarketplaceOrder order) {
  if (failure_) return;
  orders_.push_back(std::move(order));
  if (orders_.size() == ORDERS_PER_STATEMENT) keep(flush_orders());
}

void OrderWriter::on_item(const std::string& tracking_code, records::MarketplaceOrderItem item) {
  if (failure_) return;
  items_.emplace_back(tracking_code, std::move(item));
  if (items_.size() == ITEMS_PER_STATEMENT) keep(flush_items());
}

db::Result<void> OrderWriter::flush_orders() {
  if (orders_.empty()) return {};
  params_.clear();
  for (const auto& order : orders_) {
    params_.push_back(db::Param::borrowed(order.tracking_code));
    params_.push_back(db::Param::borrowed(order.order_code));
    params_.push_back(db::Param::borrowed(order.order_status));
    params_.push_back(db::Param::borrowed(order.shipping_status));
    params_.push_back(db::Param::borrowed(order.buyer_name));
  }
  LUMETRA_TRY_VOID(stage_orders_.run(orders_.size(), params_));
  orders_.clear();
  return {};
}

db::Result<void> OrderWriter::flush_items() {
  if (items_.empty()) return {};
  params_.clear();
  for (const auto& [code, item] : items_) {
    params_.push_back(db::Param::borrowed(code));
    params_.push_back(db::Param::borrowed(item.product_name));
    params_.push_back(db::Param::borrowed(item.variation));
    params_.push_back(db::Param::borrowed(item.sku));
    params_.emplace_back(item.quantity);
  }
  LUMETRA_TRY_VOID(stage_items_.run(items_.size(), params_));
  items_.clear();
  return {};
}

db::Result<OrderWriter::Written> OrderWriter::finish(std::string_view source_file,
                                                     std::string_view imported_at) {
  if (!failure_) keep(flush_orders());
  if (!failure_) keep(flush_items());
  if (failure_) return std::unexpected(*failure_);
  db::Connection& connection = transaction_->connection();
  Written written;
  LUMETRA_TRY(auto orders, connection.query_int64("SELECT count(*) FROM temp.order_import_orders"));
  written.orders = static_cast<std::uint64_t>(orders);
  // From here on the shared database is written: the write lock is taken now.
  LUMETRA_TRY_VOID(
      connection.execute("DELETE FROM marketplace_order_items WHERE tracking_code IN "
                         "(SELECT tracking_code FROM temp.order_import_orders)"));
  // An existing order takes the file's four fields (blanks as NULL), the run's
  // time and file name, and keeps its channel. ("WHERE true" lets the upsert
  // clause follow a SELECT.)
  LUMETRA_TRY_VOID(connection.execute(
      "INSERT INTO marketplace_orders (tracking_code, order_code, order_status, shipping_status, "
      "buyer_name, channel, imported_at, source_file) SELECT tracking_code, order_code, "
      "order_status, shipping_status, buyer_name, NULL, ?, ? FROM temp.order_import_orders "
      "WHERE true ORDER BY seq ON CONFLICT(tracking_code) DO UPDATE SET "
      "order_code = excluded.order_code, order_status = excluded.order_status, "
      "shipping_status = excluded.shipping_status, buyer_name = excluded.buyer_name, "
      "imported_at = excluded.imported_at, source_file = excluded.source_file",
      {db::Param::borrowed(imported_at), db::Param::borrowed(source_file)}));
  // Lines in file order, so that ascending ids keep each order's lines in the order of its rows.
  LUMETRA_TRY(
      auto items,
      connection.execute("INSERT INTO marketplace_order_items (tracking_code, product_name, "
                         "variation, sku, quantity) SELECT tracking_code, product_name, "
                         "variation, sku, quantity FROM temp.order_import_items ORDER BY seq"));
  written.items = static_cast<std::uint64_t>(items);
  LUMETRA_TRY_VOID(connection.execute_batch(DROP_STAGING_SQL));
  return written;
}

}  // namespace lumetra::application
