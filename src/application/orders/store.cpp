/*
 * Writes imported orders with their product lines to the database and reads single orders back by
 * tracking code. import_order_file streams: the file reader drives the row mapper, which hands
 * orders and lines to an OrderWriter inside one open transaction. store_orders does the same job
 * for orders already in memory, through write_orders. In both, the commit comes last, so an early
 * return on an error leaves the stored orders untouched.
 */
#include "application/orders/store.h"

#include "application/orders/file.h"
#include "application/orders/text.h"
#include "application/orders/writer.h"
#include "base/core_utils.h"
#include "base/logging.h"
#include "infrastructure/db/transaction.h"

namespace lumetra::application {
namespace {

// The orders one by one, as given: a tracking code that comes twice replaces
// the lines written for it before.
db::Result<std::uint64_t> write_orders(const db::Pool& pool, const ParsedOrders& parsed,
                                       std::string_view source_file, std::string_view imported_at) {
  // The TRY macros return on the first error, before the commit at the end, so a failed statement
  // also discards the orders written ahead of it.
  LUMETRA_TRY(auto transaction, db::Transaction::begin(pool));
  std::uint64_t items = 0;
  for (const auto& order : parsed.orders) {
    // The old lines are removed first; without this, importing the same file again would add a
    // second set of lines to each order.
    LUMETRA_TRY_VOID(transaction->execute(
        "DELETE FROM marketplace_order_items WHERE tracking_code = ?", {order.tracking_code}));
    // The channel is inserted as null and is absent from the update list, so an order already
    // stored keeps its channel. The other columns take the new values, even where these are null.
    LUMETRA_TRY_VOID(transaction->execute(
        "INSERT INTO marketplace_orders (tracking_code, order_code, order_status, "
        "shipping_status, buyer_name, channel, imported_at, source_file) VALUES (?, ?, ?, ?, ?, "
        "?, ?, ?) ON CONFLICT(tracking_code) DO UPDATE SET order_code = excluded.order_code, "
        "order_status = excluded.order_status, shipping_status = excluded.shipping_status, "
        "buyer_name = excluded.buyer_name, imported_at = excluded.imported_at, "
        "source_file = excluded.source_file",
        {order.tracking_code, order.order_code, order.order_status, order.shipping_status,
         order.buyer_name, nullptr, imported_at, source_file}));
    for (const auto& item : order.items) {
      LUMETRA_TRY_VOID(transaction->execute(
          "INSERT INTO marketplace_order_items (tracking_code, product_name, variation, sku, "
          "quantity) VALUES (?, ?, ?, ?, ?)",
          {order.tracking_code, item.product_name, item.variation, item.sku, item.quantity}));
      // Counts insertions, not the lines left at the end: a code given first with 2 lines and then
      // with 3 adds 5.
      ++items;
    }
  }
  LUMETRA_TRY_VOID(transaction.commit());
  return items;
}

}  // namespace

std::expected<std::uint64_t, std::string> store_orders(const db::Pool& pool,
                                                       const ParsedOrders& parsed,
                                                       std::string_view source_file,
                                                       std::string_view imported_at) {
  auto items = write_orders(pool, parsed, source_file, imported_at);
  if (!items) return std::unexpected(items.error().message);
  return *items;
}

// The order of steps matters: the mapper keeps a reference to the writer, so the writer is opened
// first and outlives it. The rows are then read, the mapper's counts taken, the writer finished
// and the transaction committed. Each return before the commit gives up the whole import.
std::expected<records::OrderImportResult, std::string> import_order_file(
    const db::Pool& pool, const std::filesystem::path& path) {
  auto failed = [](std::string_view reason) {
    return std::unexpected(std::string(ORDER_IMPORT_PREFIX) + std::string(reason));
  };
  std::string source_file = file_name_text(path);
  // Taken once, before reading, so that the orders of one run share a single time however long the
  // file takes.
  std::string imported_at = base::current_timestamp();
  // The rows are staged in the transaction as they are read (orders_writer.h),
  // so neither the sheet nor its orders are ever held whole; any failure, of
  // the file or of the database, rolls all of it back.
  auto transaction = db::Transaction::begin(pool);
  if (!transaction) return failed(transaction.error().message);
  auto writer = OrderWriter::open(*transaction);
  if (!writer) return failed(writer.error().message);
  OrderRowMapper mapper(*writer);
  // This one call does the reading, mapping and staging together: each row goes from the reader
  // through the mapper to the writer before the next is needed.
  auto read = read_order_rows(path, mapper);
  // A reader stopped by the writer's failure reports that failure, not its own.
  if (!read && !writer->stopped()) return failed(read.error());
  auto counts = mapper.finish();
  // A missing tracking column is reported only after a complete read. If the writer stopped the
  // reading, the counts are passed over here, so that the writer's own failure is the one returned
  // below.
  if (read && !counts) return failed(counts.error());
  auto written = writer->finish(source_file, imported_at);
  if (!written) return failed(written.error().message);
  if (auto committed = transaction->commit(); !committed) return failed(committed.error().message);

  // Logged after the commit, so the warning appears only for an import that was stored. These rows
  // are already part of skipped_rows and must not be added to it.
  if (counts->unreadable_rows > 0) {
    base::log_warn("orders", "order file rows that are not UTF-8 text were skipped",
                   {{"file", source_file}, {"rows", std::to_string(counts->unreadable_rows)}});
  }
  return records::OrderImportResult{
      .orders = written->orders,
      .items = written->items,
      .skipped_rows = counts->skipped_rows,
      .source_file = std::move(source_file),
  };
}

db::Result<std::optional<records::MarketplaceOrder>> find_order(const db::Pool& pool,
                                                                std::string_view tracking_code) {
  // The search compares exact text, so the argument needs the normal form of a stored code: abc1
  // with spaces around it is looked up as ABC1.
  std::string code = normalize_tracking_code(tracking_code);
  // One connection serves both queries, the order first and then its lines.
  LUMETRA_TRY(auto lease, pool.acquire());
  LUMETRA_TRY(auto order,
              lease->query_optional(
                  "SELECT tracking_code, order_code, order_status, shipping_status, buyer_name, "
                  "channel FROM marketplace_orders WHERE tracking_code = ?",
                  {code}, [](const db::Row& row) -> db::Result<records::MarketplaceOrder> {
                    // Only the tracking code is read as required text; the other columns may be
                    // null and stay empty optionals. A column that cannot be read ends the lookup
                    // with an error.
                    records::MarketplaceOrder order;
                    LUMETRA_TRY(order.tracking_code, row.text("tracking_code"));
                    LUMETRA_TRY(order.order_code, row.optional_text("order_code"));
                    LUMETRA_TRY(order.order_status, row.optional_text("order_status"));
                    LUMETRA_TRY(order.shipping_status, row.optional_text("shipping_status"));
                    LUMETRA_TRY(order.buyer_name, row.optional_text("buyer_name"));
                    LUMETRA_TRY(order.channel, row.optional_text("channel"));
                    return order;
                  }));
  // An unknown code is a successful result without a value, so callers must tell it apart from a
  // database error. The lines are not queried then.
  if (!order) return std::optional<records::MarketplaceOrder>();
  // Sorting by id gives the lines in the order they were inserted; without it SQL promises no
  // order.
  LUMETRA_TRY(
      order->items,
      lease->query_all("SELECT product_name, variation, sku, quantity FROM marketplace_order_items "
                       "WHERE tracking_code = ? ORDER BY id",
                       {code}, [](const db::Row& row) -> db::Result<records::MarketplaceOrderItem> {
                         records::MarketplaceOrderItem item;
                         LUMETRA_TRY(item.product_name, row.text("product_name"));
                         LUMETRA_TRY(item.variation, row.optional_text("variation"));
                         LUMETRA_TRY(item.sku, row.optional_text("sku"));
                         LUMETRA_TRY(item.quantity, row.int64("quantity"));
                         return item;
                       }));
  return order;
}

}  // namespace lumetra::application
