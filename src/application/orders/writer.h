#pragma once
// Writes the orders of a file into the database as the mapping hands them
// on, inside the import's one transaction, in two steps:
//
// 1. While the file is read, every order and product line goes into two
//    staging tables of the connection's own temporary database, in batches
//    of a few dozen rows per statement. The staging table keeps the first
//    row of each tracking code (its primary key), so neither the orders nor
//    the codes already met are held in memory, and SQLite spills what its
//    small cache cannot hold to a temporary file. Nothing is written to the
//    shared database yet, so a file that is refused halfway never takes its
//    write lock, and a long read never keeps recordings from starting.
// 2. When the file is read to its end, three statements move the staged rows
//    over: the old product lines of the staged codes go, the orders are
//    inserted or updated in the order the codes first occurred, and the new
//    lines follow in file order. The staging tables are dropped again.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "application/orders/columns.h"
#include "infrastructure/db/transaction.h"

namespace lumetra::application {

// The statements of one kind, by the number of rows they carry: the full
// batch, used for most of the file, and the shorter last one.
class BatchStatements {
 public:
  BatchStatements(db::Transaction& transaction, std::string (*sql)(std::size_t))
      : transaction_(&transaction), sql_(sql) {}
  db::Result<void> run(std::size_t rows, db::Params params);

 private:
  db::Transaction* transaction_;
  std::string (*sql_)(std::size_t);
  std::map<std::size_t, db::Statement> statements_;
};

class OrderWriter : public OrderSink {
 public:
  // Creates the staging tables on the transaction's connection.
  static db::Result<OrderWriter> open(db::Transaction& transaction);

  void on_order(records::MarketplaceOrder order) override;
  void on_item(const std::string& tracking_code, records::MarketplaceOrderItem item) override;
  bool stopped() const override { return failure_.has_value(); }

  struct Written {
    std::uint64_t orders = 0;  // distinct tracking codes, each inserted or updated
    std::uint64_t items = 0;   // product lines inserted
  };
  // Moves the staged rows into the order tables, every order stamped with the
  // run's time and file name, and drops the staging tables; or the first
  // failure of any statement (the transaction must then be rolled back).
  db::Result<Written> finish(std::string_view source_file, std::string_view imported_at);

 private:
  explicit OrderWriter(db::Transaction& transaction);
  db::Result<void> flush_orders();
  db::Result<void> flush_items();
  void keep(db::Result<void> outcome);

  db::Transaction* transaction_;
  BatchStatements stage_orders_;
  BatchStatements stage_items_;
  std::vector<records::MarketplaceOrder> orders_;  // not yet staged
  std::vector<std::pair<std::string, records::MarketplaceOrderItem>> items_;
  std::vector<db::Param> params_;
  std::optional<db::Error> failure_;
};

}  // namespace lumetra::application
