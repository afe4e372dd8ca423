#pragma once
// The one error type of the database layer: SQLite's own failures keep their
// result code and message; the layer's own failures (pool time-out, decoding,
// row counts, migrations) carry a kind and a plain message.

#include <expected>
#include <string>

namespace lumetra::db {

enum class ErrorKind {
  Sqlite,         // SQLite returned an error; `code` is its extended result code
  PoolTimedOut,   // no connection became free within the acquire limit
  Decode,         // a result column was missing, NULL or of the wrong storage class
  RowCount,       // a compare-and-set update changed another number of rows than one
  Migration,      // the migration ledger or the checksum repair refused the database
  Configuration,  // the connection text or options were not usable
};

struct Error {
  ErrorKind kind = ErrorKind::Sqlite;
  int code = 0;  // SQLite extended result code, 0 for the layer's own errors
  std::string message;

  // Builds an error from a SQLite result code and the connection's message (may be null).
  static Error sqlite(int code, const char* message);
  static Error of(ErrorKind kind, std::string message);

  // SQLITE_CONSTRAINT and its extended codes (unique, check, foreign key, not null).
  bool is_constraint() const;
  // SQLITE_CONSTRAINT_UNIQUE or SQLITE_CONSTRAINT_PRIMARYKEY.
  bool is_unique_violation() const;
  // SQLITE_BUSY or SQLITE_LOCKED: the lock was not had within the busy timeout.
  bool is_busy() const;
};

template <class T>
using Result = std::expected<T, Error>;

}  // namespace lumetra::db
