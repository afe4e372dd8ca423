#pragma once
// Writes orders into the database as the mapping hands them on, inside the
// import's one transaction. Each new order first loses the product lines an
// earlier import stored for its tracking code and is inserted or updated;
// its lines follow it. Orders and lines go in batches, a few dozen rows per
// statement, so the work per statement does not outweigh the work per row and
// memory holds one batch, never the file.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "application/orders_columns.h"
#include "infrastructure/db/transaction.h"

namespace lumetra::application {

// The statements of one kind, by the number of rows they carry: the full
// batch, used for most of the file, and the shorter last one.
class BatchStatements {
 public:
  BatchStatements(db::Transaction& transaction, std::string (*sql)(std::size_t))
      : transaction_(transaction), sql_(sql) {}
  db::Result<void> run(std::size_t rows, db::Params params);

 private:
  db::Transaction& transaction_;
  std::string (*sql_)(std::size_t);
  std::map<std::size_t, db::Statement> statements_;
};

class OrderWriter : public OrderSink {
 public:
  // `codes_may_repeat`: the same tracking code may be handed on as a new
  // order more than once (a list built by hand); each repetition then
  // replaces the lines written for it before, so orders go in one by one.
  OrderWriter(db::Transaction& transaction, std::string_view source_file,
              std::string_view imported_at, bool codes_may_repeat = false);

  void on_order(records::MarketplaceOrder order) override;
  void on_item(const std::string& tracking_code, records::MarketplaceOrderItem item) override;
  bool stopped() const override { return failure_.has_value(); }

  // Writes what is still pending: the number of product lines inserted, or
  // the first failure of any statement.
  db::Result<std::uint64_t> finish();

 private:
  db::Result<void> flush_orders();
  db::Result<void> flush_items();
  void keep(db::Result<void> outcome);

  std::string_view source_file_;
  std::string_view imported_at_;
  bool codes_may_repeat_;
  BatchStatements delete_items_;
  BatchStatements upsert_orders_;
  BatchStatements insert_items_;
  std::vector<records::MarketplaceOrder> orders_;  // not yet written
  std::vector<std::pair<std::string, records::MarketplaceOrderItem>> items_;
  std::vector<db::Param> params_;
  std::uint64_t items_written_ = 0;
  std::optional<db::Error> failure_;
};

}  // namespace lumetra::application
