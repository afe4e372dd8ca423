/*
 * Opens a transaction with the given BEGIN statement and makes sure it is ended once. Every
 * factory goes through start(), with a pool lease to hold or with none when the caller owns the
 * connection. The active_ flag decides whether the destructor still has to roll back.
 */
#include "infrastructure/db/transaction.h"

#include <utility>

namespace lumetra::db {

Transaction::Transaction(std::optional<Lease> lease, Connection* connection)
    : lease_(std::move(lease)), connection_(connection) {}

// Clearing the source's flag keeps its destructor from rolling back the transaction that now
// belongs here.
Transaction::Transaction(Transaction&& other) noexcept
    : lease_(std::move(other.lease_)),
      connection_(other.connection_),
      active_(std::exchange(other.active_, false)) {}

// A destructor cannot report the error, so it is dropped. The lease is a member and outlives this
// body, so the rollback still runs on a held connection.
Transaction::~Transaction() {
  if (active_) (void)rollback();
}

Result<Transaction> Transaction::start(std::optional<Lease> lease, Connection& connection,
                                       const char* begin_sql) {
  LUMETRA_TRY_VOID(connection.execute_batch(begin_sql));
  return Transaction(std::move(lease), &connection);
}

Result<Transaction> Transaction::begin(const Pool& pool) {
  LUMETRA_TRY(Lease lease, pool.acquire());
  // Taken before the lease is moved away, so the reference must stay valid across that move.
  Connection& connection = lease.connection();
  return start(std::move(lease), connection, "BEGIN");
}

Result<Transaction> Transaction::begin_immediate(const Pool& pool) {
  LUMETRA_TRY(Lease lease, pool.acquire());
  Connection& connection = lease.connection();
  return start(std::move(lease), connection, "BEGIN IMMEDIATE");
}

Result<Transaction> Transaction::begin(Connection& connection) {
  return start(std::nullopt, connection, "BEGIN");
}

Result<Transaction> Transaction::begin_immediate(Connection& connection) {
  return start(std::nullopt, connection, "BEGIN IMMEDIATE");
}

Result<void> Transaction::commit() {
  auto result = connection_->execute_batch("COMMIT");
  // A failed COMMIT may leave the transaction open (busy) or SQLite may have ended it.
  active_ = connection_->in_transaction();
  return result;
}

Result<void> Transaction::rollback() {
  // Cleared first, so that the destructor does not try again even if ROLLBACK fails.
  active_ = false;
  if (!connection_->in_transaction()) return {};  // SQLite already rolled it back
  return connection_->execute_batch("ROLLBACK");
}

}  // namespace lumetra::db
