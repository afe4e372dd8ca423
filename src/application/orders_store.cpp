/*
 * Imports a marketplace order file into the order tables and looks up a stored order by its
 * tracking code. An import reads the rows into an OrderMapper, takes the parsed orders from it and
 * writes them in one transaction, so the database is not touched until the whole file has been
 * read and mapped. The writing goes batch by batch: old product lines are deleted, orders are
 * inserted or updated, and new lines follow once their orders are in. The lookup normalises the
 * code it is given, then reads the order and its lines over one connection lease.
 */
#include "application/orders_store.h"

#include <algorithm>
#include <map>
#include <unordered_set>
#include <vector>

#include "application/orders_file.h"
#include "application/orders_text.h"
#include "base/core_utils.h"
#include "base/logging.h"
#include "infrastructure/db/transaction.h"

namespace lumetra::application {
namespace {

// A marketplace export runs to 100,000 lines. Each statement carries a batch of
// orders or lines: SQLite's work per statement (opening and closing its
// statement journal, the AUTOINCREMENT counter, the foreign-key counters)
// would otherwise outweigh the work per row. The statements of a full batch
// are prepared once for the whole file; the last, shorter batch has its own.
constexpr std::size_t ORDERS_PER_STATEMENT = 32;
constexpr std::size_t ITEMS_PER_STATEMENT = 64;
// Values bound per product line. It must match both the placeholders in insert_items_sql and the
// pushes in write_orders, since the row count is worked out by dividing the flat list by it.
constexpr std::size_t ITEM_PARAMS = 5;

// Joins placeholders with commas and no trailing one: "?" three times gives "?, ?, ?".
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

// The channel is left out of the update list, so an order that already exists keeps the one it
// has; the NULL bound for it reaches new rows only. The eight placeholders follow the column
// order, and write_orders must push its values in that same order.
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

// The statements of one kind, by the number of rows they carry: the full
// batch, used for most of the file, and the shorter last one.
class BatchStatements {
 public:
  BatchStatements(db::Transaction& transaction, std::string (*sql)(std::size_t))
      : transaction_(transaction), sql_(sql) {}

  db::Result<void> run(std::size_t rows, db::Params params) {
    // Keyed by row count because the SQL text differs with the number of placeholders. 70 orders
    // in batches of 32 need two statements, one for 32 rows and one for 6.
    auto found = statements_.find(rows);
    if (found == statements_.end()) {
      LUMETRA_TRY(auto statement, transaction_->prepare(sql_(rows)));
      found = statements_.emplace(rows, std::move(statement)).first;
    }
    return found->second.run_with(params);
  }

 private:
  // The transaction has to outlive this object; write_orders declares it first, so it is destroyed
  // last.
  db::Transaction& transaction_;
  std::string (*sql_)(std::size_t);
  std::map<std::size_t, db::Statement> statements_;
};

// The set holds views into the orders' own strings, so no code is copied, and the list must not
// change during the scan. It stops at the first repeat.
bool has_repeated_code(const std::vector<records::MarketplaceOrder>& orders) {
  std::unordered_set<std::string_view> seen;
  seen.reserve(orders.size());
  for (const auto& order : orders) {
    if (!seen.insert(order.tracking_code).second) return true;
  }
  return false;
}

// Returns the number of product lines inserted. The commit is reached only when every statement
// before it has succeeded.
db::Result<std::uint64_t> write_orders(const db::Pool& pool, const ParsedOrders& parsed,
                                       std::string_view source_file, std::string_view imported_at) {
  LUMETRA_TRY(auto transaction, db::Transaction::begin(pool));
  BatchStatements delete_items(transaction, delete_items_sql);
  BatchStatements upsert_orders(transaction, upsert_orders_sql);
  BatchStatements insert_items(transaction, insert_items_sql);

  // A tracking code that comes twice replaces the lines stored for it before,
  // which only holds when orders go in one by one.
  const auto& all = parsed.orders;
  const bool repeats = has_repeated_code(all);
  const std::size_t orders_per_statement = repeats ? 1 : ORDERS_PER_STATEMENT;

  std::vector<db::Param> codes;
  std::vector<db::Param> orders;
  std::vector<db::Param> items;
  std::uint64_t item_count = 0;
  auto flush_items = [&]() -> db::Result<void> {
    if (items.empty()) return {};
    // The list is flat, so 35 values are 7 rows. It is cleared only after the statement has run,
    // since the values are still needed until then.
    LUMETRA_TRY_VOID(insert_items.run(items.size() / ITEM_PARAMS, items));
    items.clear();
    return {};
  };

  // Lines go in after their orders (the foreign key), in the order of the file.
  for (std::size_t next = 0; next < all.size(); next += orders_per_statement) {
    // Cuts the last batch to what is left: with 70 orders, the batch that starts at 64 ends at 70,
    // not 96.
    std::size_t end = std::min(all.size(), next + orders_per_statement);
    // Waiting lines must be in the table before the next delete. If code A comes with line x and
    // later with line y, x has to be stored by then so the second A removes it; flushed
    // afterwards, x would end up beside y.
    if (repeats) LUMETRA_TRY_VOID(flush_items());
    codes.clear();
    orders.clear();
    for (std::size_t i = next; i < end; ++i) {
      const auto& order = all[i];
      codes.push_back(db::Param::borrowed(order.tracking_code));
      orders.push_back(db::Param::borrowed(order.tracking_code));
      orders.push_back(db::Param::borrowed(order.order_code));
      orders.push_back(db::Param::borrowed(order.order_status));
      orders.push_back(db::Param::borrowed(order.shipping_status));
      orders.push_back(db::Param::borrowed(order.buyer_name));
      orders.emplace_back(nullptr);  // the channel: an export does not name it
      orders.push_back(db::Param::borrowed(imported_at));
      orders.push_back(db::Param::borrowed(source_file));
    }
    // Runs for every order of the batch, so an order that has no lines in this file still loses
    // its earlier ones.
    LUMETRA_TRY_VOID(delete_items.run(end - next, codes));
    LUMETRA_TRY_VOID(upsert_orders.run(end - next, orders));
    // Lines are queued only after the upsert, so a flush at any point in this loop finds their
    // orders stored. Without repeats, a part-filled list carries over into the next order batch.
    for (std::size_t i = next; i < end; ++i) {
      const auto& order = all[i];
      for (const auto& item : order.items) {
        items.push_back(db::Param::borrowed(order.tracking_code));
        items.push_back(db::Param::borrowed(item.product_name));
        items.push_back(db::Param::borrowed(item.variation));
        items.push_back(db::Param::borrowed(item.sku));
        items.emplace_back(item.quantity);
        ++item_count;
        // Checked after a whole line of five values, so the size hits 320 exactly and no line is
        // split between statements.
        if (items.size() == ITEMS_PER_STATEMENT * ITEM_PARAMS) LUMETRA_TRY_VOID(flush_items());
      }
    }
  }
  // The remaining lines, fewer than 64, must go in before the commit.
  LUMETRA_TRY_VOID(flush_items());
  LUMETRA_TRY_VOID(transaction.commit());
  return item_count;
}

}  // namespace

std::expected<std::uint64_t, std::string> store_orders(const db::Pool& pool,
                                                       const ParsedOrders& parsed,
                                                       std::string_view source_file,
                                                       std::string_view imported_at) {
  // Only the message of a database error is passed on; import_order_file puts the prefix in front.
  auto items = write_orders(pool, parsed, source_file, imported_at);
  if (!items) return std::unexpected(items.error().message);
  return *items;
}

std::expected<records::OrderImportResult, std::string> import_order_file(
    const db::Pool& pool, const std::filesystem::path& path) {
  auto failed = [](std::string_view reason) {
    return std::unexpected(std::string(ORDER_IMPORT_PREFIX) + std::string(reason));
  };
  // The rows go straight into the mapping: only the orders are kept, never the sheet.
  OrderMapper mapper;
  if (auto read = read_order_rows(path, mapper); !read) return failed(read.error());
  // finish() consumes the mapper, which must not be used after this.
  auto parsed = std::move(mapper).finish();
  if (!parsed) return failed(parsed.error());

  std::string source_file = file_name_text(path);
  // These rows are already part of skipped_rows, so they are logged but not added to the result
  // again, and the import goes on.
  if (parsed->unreadable_rows > 0) {
    base::log_warn("orders", "order file rows that are not UTF-8 text were skipped",
                   {{"file", source_file}, {"rows", std::to_string(parsed->unreadable_rows)}});
  }
  // The time is taken once, so all orders of a run carry the same one.
  auto items = store_orders(pool, *parsed, source_file, base::current_timestamp());
  if (!items) return failed(items.error());
  return records::OrderImportResult{
      .orders = parsed->orders.size(),
      .items = *items,
      .skipped_rows = parsed->skipped_rows,
      .source_file = std::move(source_file),
  };
}

db::Result<std::optional<records::MarketplaceOrder>> find_order(const db::Pool& pool,
                                                                std::string_view tracking_code) {
  // Codes are matched in their normalised form, so " abc1 " looks for "ABC1".
  std::string code = normalize_tracking_code(tracking_code);
  LUMETRA_TRY(auto lease, pool.acquire());
  LUMETRA_TRY(auto order,
              lease->query_optional(
                  "SELECT tracking_code, order_code, order_status, shipping_status, buyer_name, "
                  "channel FROM marketplace_orders WHERE tracking_code = ?",
                  {code}, [](const db::Row& row) -> db::Result<records::MarketplaceOrder> {
                    records::MarketplaceOrder order;
                    LUMETRA_TRY(order.tracking_code, row.text("tracking_code"));
                    LUMETRA_TRY(order.order_code, row.optional_text("order_code"));
                    LUMETRA_TRY(order.order_status, row.optional_text("order_status"));
                    LUMETRA_TRY(order.shipping_status, row.optional_text("shipping_status"));
                    LUMETRA_TRY(order.buyer_name, row.optional_text("buyer_name"));
                    LUMETRA_TRY(order.channel, row.optional_text("channel"));
                    return order;
                  }));
  // An unknown code is a success with an empty value, which callers can tell apart from a database
  // error.
  if (!order) return std::optional<records::MarketplaceOrder>();
  // Lines are inserted in file order, so sorting by id gives them back in that order.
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
