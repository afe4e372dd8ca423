#pragma once
// One SQLite connection with the settings every connection of the program
// gets, and the ways to run SQL on it: plain statements, several statements
// at once, queries decoded row by row, and compare-and-set updates.

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/expected.h"
#include "infrastructure/db/error.h"
#include "infrastructure/db/param.h"
#include "infrastructure/db/statement.h"

namespace lumetra::db {

// What a new connection is opened with; the defaults are the program's settings.
struct ConnectOptions {
  std::filesystem::path path;
  bool create_if_missing = true;
  // Opens the file for reading only; the journal mode is then read, never set.
  bool read_only = false;
  bool foreign_keys = true;
  std::string journal_mode = "WAL";
  std::string synchronous = "NORMAL";
  std::chrono::milliseconds busy_timeout{5000};

  // Reads "sqlite://<path>" (or "sqlite:<path>"); everything after the scheme is the path.
  static Result<ConnectOptions> from_url(std::string_view url);
};

// The decoder type of the query helpers: a callable taking a Row and returning Result<T>.
template <class F>
using DecodedType = typename std::invoke_result_t<F, const Row&>::value_type;

class Connection {
 public:
  // Opens (and, when allowed, creates) the file and applies the options; the file is
  // read at once, so a file that is not a database fails here and is left unchanged.
  static Result<Connection> open(const ConnectOptions& options);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Compiles one statement; text after the first statement is an error.
  Result<Statement> prepare(std::string_view sql);
  // Runs one statement with positional parameters; returns the number of changed rows.
  Result<std::int64_t> execute(std::string_view sql, Params params = {});
  // Runs one update that must change exactly one row (a compare-and-set guarded by the
  // current value); any other count is a RowCount error with `failure_message`.
  Result<void> execute_expect_one_row(std::string_view sql, Params params,
                                      std::string_view failure_message = {});
  // Runs a text of several statements, one after another, without parameters.
  Result<void> execute_batch(std::string_view sql);
  // Calls `on_row` for each result row in order; its first error ends the query.
  Result<void> query_each(std::string_view sql, Params params,
                          const std::function<Result<void>(const Row&)>& on_row);
  // Decodes every result row in order; the first decode error fails the whole query.
  template <class Decode>
  Result<std::vector<DecodedType<Decode>>> query_all(std::string_view sql, Params params,
                                                     Decode&& decode);
  // Decodes the first result row, or nullopt when there is none.
  template <class Decode>
  Result<std::optional<DecodedType<Decode>>> query_optional(std::string_view sql, Params params,
                                                            Decode&& decode);
  // Decodes the first result row; no row at all is a Decode error.
  template <class Decode>
  Result<DecodedType<Decode>> query_one(std::string_view sql, Params params, Decode&& decode);
  // The INTEGER in the first column of the first row (count(*) and the like).
  Result<std::int64_t> query_int64(std::string_view sql, Params params = {});

  // True while a transaction is open on this connection.
  bool in_transaction() const;
  // A cheap round trip that proves the connection still answers.
  Result<void> ping();
  // The raw handle, for the few calls this layer does not wrap.
  sqlite3* handle() const { return db_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  Error last_error(int rc) const;

  sqlite3* db_ = nullptr;
};

template <class Decode>
Result<std::vector<DecodedType<Decode>>> Connection::query_all(std::string_view sql, Params params,
                                                               Decode&& decode) {
  std::vector<DecodedType<Decode>> rows;
  LUMETRA_TRY_VOID(query_each(sql, params, [&](const Row& row) -> Result<void> {
    LUMETRA_TRY(auto value, decode(row));
    rows.push_back(std::move(value));
    return {};
  }));
  return rows;
}

template <class Decode>
Result<std::optional<DecodedType<Decode>>> Connection::query_optional(std::string_view sql,
                                                                      Params params,
                                                                      Decode&& decode) {
  LUMETRA_TRY(Statement statement, prepare(sql));
  LUMETRA_TRY_VOID(statement.bind(params));
  LUMETRA_TRY(bool has_row, statement.step());
  if (!has_row) return std::optional<DecodedType<Decode>>();
  LUMETRA_TRY(auto value, decode(statement.row()));
  return std::optional<DecodedType<Decode>>(std::move(value));
}

template <class Decode>
Result<DecodedType<Decode>> Connection::query_one(std::string_view sql, Params params,
                                                  Decode&& decode) {
  LUMETRA_TRY(auto row, query_optional(sql, params, std::forward<Decode>(decode)));
  if (!row) return std::unexpected(Error::of(ErrorKind::Decode, "query returned no rows"));
  return std::move(*row);
}

}  // namespace lumetra::db
