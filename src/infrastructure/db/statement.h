#pragma once
// A prepared statement and the row it is positioned on. Columns are read by
// name (or by index) with a strict storage-class check: a text column never
// turns into a number or the other way round, and NULL is accepted only by the
// optional readers.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "infrastructure/db/error.h"
#include "infrastructure/db/param.h"

namespace lumetra::db {

// A read-only view of the current result row of a statement; valid until the
// statement steps again or is destroyed.
class Row {
 public:
  explicit Row(sqlite3_stmt* statement) : statement_(statement) {}

  // Number of result columns.
  int column_count() const;
  // Name of the result column at `index` (the AS name when one is given).
  std::string_view column_name(int index) const;
  // Index of the column called `name` (exact, case-sensitive); a decode error when absent.
  Result<int> index_of(std::string_view name) const;

  // TEXT (valid UTF-8) only.
  Result<std::string> text(std::string_view column) const;
  Result<std::string> text(int index) const;
  // INTEGER only, as signed 64-bit.
  Result<std::int64_t> int64(std::string_view column) const;
  Result<std::int64_t> int64(int index) const;
  // INTEGER only; true for any value but 0.
  Result<bool> boolean(std::string_view column) const;
  Result<bool> boolean(int index) const;
  // NULL gives nullopt, otherwise TEXT only.
  Result<std::optional<std::string>> optional_text(std::string_view column) const;
  Result<std::optional<std::string>> optional_text(int index) const;
  // NULL gives nullopt, otherwise INTEGER only.
  Result<std::optional<std::int64_t>> optional_int64(std::string_view column) const;
  Result<std::optional<std::int64_t>> optional_int64(int index) const;
  // BLOB only (a zero-length blob included).
  Result<Blob> blob(std::string_view column) const;
  Result<Blob> blob(int index) const;

 private:
  Result<int> checked_index(int index) const;
  Result<void> expect_class(int index, int storage_class) const;

  sqlite3_stmt* statement_;
};

// Owns one sqlite3_stmt. Created by Connection::prepare.
class Statement {
 public:
  Statement(sqlite3_stmt* statement, sqlite3* db) : statement_(statement), db_(db) {}
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Resets the statement and binds `params` to ?1..?N; the count must match exactly.
  Result<void> bind(Params params);
  // Advances to the next row: true when a row is ready, false when the statement is done.
  Result<bool> step();
  // Runs the statement to its end, ignoring any rows.
  Result<void> run_to_end();
  // Binds `params` as bind() does but without copying their texts and blobs,
  // runs the statement to its end and drops the bindings again: for a
  // statement run many times over values that live through the call.
  Result<void> run_with(Params params);
  // The current row (after step() returned true).
  Row row() const { return Row(statement_); }
  // Rewinds the statement so that it can run again with new bindings.
  void reset();

 private:
  Result<void> bind_values(Params params, sqlite3_destructor_type keep);

  sqlite3_stmt* statement_;
  sqlite3* db_;
};

// Storage class name as SQLite documents it: INTEGER, REAL, TEXT, BLOB or NULL.
std::string_view storage_class_name(int storage_class);

}  // namespace lumetra::db
