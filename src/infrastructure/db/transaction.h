#pragma once
// A transaction on one connection that rolls back unless it is committed.
// Ordinary transactions take the write lock at their first write; BEGIN
// IMMEDIATE takes it at once (waiting up to the busy timeout), for flows that
// read and then write and must not be overtaken by another writer in between.

#include <optional>

#include "infrastructure/db/connection.h"
#include "infrastructure/db/error.h"
#include "infrastructure/db/pool.h"

namespace lumetra::db {

class Transaction {
 public:
  // Leases a connection from the pool and runs "BEGIN" on it; the lease is held until
  // the transaction object is destroyed.
  static Result<Transaction> begin(const Pool& pool);
  // Leases a connection from the pool and runs "BEGIN IMMEDIATE" on it.
  static Result<Transaction> begin_immediate(const Pool& pool);
  // "BEGIN" on a connection the caller already holds (it must outlive the transaction).
  static Result<Transaction> begin(Connection& connection);
  // "BEGIN IMMEDIATE" on a connection the caller already holds.
  static Result<Transaction> begin_immediate(Connection& connection);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // Rolls back when neither commit nor rollback has ended the transaction.
  ~Transaction();

  // The connection the transaction runs on; every statement of the transaction goes here.
  Connection& connection() const { return *connection_; }
  Connection* operator->() const { return connection_; }

  // "COMMIT"; on failure the transaction stays open (and rolls back when dropped) unless
  // SQLite has already ended it.
  Result<void> commit();
  // "ROLLBACK" now, rather than at destruction.
  Result<void> rollback();
  // True until commit or rollback has ended the transaction.
  bool active() const { return active_; }

 private:
  Transaction(std::optional<Lease> lease, Connection* connection);
  static Result<Transaction> start(std::optional<Lease> lease, Connection& connection,
                                   const char* begin_sql);

  std::optional<Lease> lease_;
  Connection* connection_;
  bool active_ = true;
};

}  // namespace lumetra::db
