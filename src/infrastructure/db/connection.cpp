#include "infrastructure/db/connection.h"

#include <fmt/format.h>

#include <utility>

namespace lumetra::db {

Result<ConnectOptions> ConnectOptions::from_url(std::string_view url) {
  std::string_view rest;
  if (url.starts_with("sqlite://")) {
    rest = url.substr(9);
  } else if (url.starts_with("sqlite:")) {
    rest = url.substr(7);
  } else {
    return std::unexpected(
        Error::of(ErrorKind::Configuration, fmt::format("unsupported connection text `{}`", url)));
  }
  if (rest.empty()) {
    return std::unexpected(
        Error::of(ErrorKind::Configuration, "the connection text names no database file"));
  }
  ConnectOptions options;
  options.path = std::filesystem::path(std::string(rest));
  return options;
}

namespace {

// Pragma values are spliced into the pragma text, so only bare keywords pass.
bool is_keyword(std::string_view value) {
  if (value.empty()) return false;
  for (char c : value) {
    // Digits are refused too, so the synchronous level has to be given as "NORMAL", not as "1".
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

}  // namespace

Result<Connection> Connection::open(const ConnectOptions& options) {
  if (!is_keyword(options.journal_mode) || !is_keyword(options.synchronous)) {
    return std::unexpected(
        Error::of(ErrorKind::Configuration, "journal mode and synchronous level must be keywords"));
  }
  int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  if (options.read_only) {
    flags |= SQLITE_OPEN_READONLY;
  } else {
    flags |= SQLITE_OPEN_READWRITE;
    // SQLite accepts the create flag only together with READWRITE, so create_if_missing has no
    // effect on a read-only open.
    if (options.create_if_missing) flags |= SQLITE_OPEN_CREATE;
  }
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(options.path.c_str(), &raw, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed, so
    // the error is built first. The handle is null when SQLite could not allocate it, and closing
    // null does nothing.
    Error error = Error::sqlite(rc, raw != nullptr ? sqlite3_errmsg(raw) : nullptr);
    sqlite3_close_v2(raw);
    return std::unexpected(std::move(error));
  }
  Connection connection(raw);
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, static_cast<int>(options.busy_timeout.count()));
  // The journal mode goes first: it reads the file header, so a file that is not a
  // database is refused before anything could be written to it.
  LUMETRA_TRY_VOID(connection.execute_batch(
      options.read_only ? std::string("PRAGMA journal_mode;")
                        : fmt::format("PRAGMA journal_mode = {};", options.journal_mode)));
  // SQLite keeps this setting and the synchronous level per connection, not in the file, so each
  // open has to apply them again.
  LUMETRA_TRY_VOID(connection.execute_batch(
      fmt::format("PRAGMA foreign_keys = {};", options.foreign_keys ? "ON" : "OFF")));
  LUMETRA_TRY_VOID(
      connection.execute_batch(fmt::format("PRAGMA synchronous = {};", options.synchronous)));
  return connection;
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  // Without this check, a self-assignment would close the handle and then keep the closed pointer.
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() {
  // Does nothing for a moved-from connection, whose handle is null. If statements are still open,
  // SQLite puts off the real close until they are finalized.
  sqlite3_close_v2(db_);
}

Error Connection::last_error(int rc) const {
  // The handle's extended code is more precise than rc, which serves only when there is no handle.
  return Error::sqlite(db_ != nullptr ? sqlite3_extended_errcode(db_) : rc,
                       db_ != nullptr ? sqlite3_errmsg(db_) : nullptr);
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  if (rc != SQLITE_OK) return std::unexpected(last_error(rc));
  Statement statement(raw, db_);
  // SQLite reports success with a null statement for text that is blank or only a comment.
  if (raw == nullptr) {
    return std::unexpected(Error::of(ErrorKind::Configuration, "the statement text is empty"));
  }
  // tail points into sql just past the first statement. "SELECT 1; " leaves a blank and passes;
  // "SELECT 1; SELECT 2" is refused, and so is a comment after the semicolon.
  const std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
  if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
    return std::unexpected(Error::of(ErrorKind::Configuration,
                                     "one statement expected; use execute_batch for several"));
  }
  return statement;
}

Result<std::int64_t> Connection::execute(std::string_view sql, Params params) {
  LUMETRA_TRY(Statement statement, prepare(sql));
  LUMETRA_TRY_VOID(statement.bind(params));
  LUMETRA_TRY_VOID(statement.run_to_end());
  // Read after run_to_end, because SQLite sets the count when the statement completes.
  return static_cast<std::int64_t>(sqlite3_changes64(db_));
}

Result<void> Connection::execute_expect_one_row(std::string_view sql, Params params,
                                                std::string_view failure_message) {
  LUMETRA_TRY(std::int64_t changed, execute(sql, params));
  // The update has already run by now: 0 means that the guard matched no row, and with 2 or more
  // the changes stand unless the caller rolls back.
  if (changed == 1) return {};
  std::string message = failure_message.empty()
                            ? fmt::format("expected one changed row, {} were changed", changed)
                            : std::string(failure_message);
  return std::unexpected(Error::of(ErrorKind::RowCount, std::move(message)));
}

Result<void> Connection::execute_batch(std::string_view sql) {
  // sqlite3_exec needs a terminated text; copy once rather than trust the view.
  const std::string text(sql);
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return {};
  // The message is SQLite's own allocation, so it is freed with sqlite3_free, and only after the
  // error has been built from it.
  Error error = Error::sqlite(sqlite3_extended_errcode(db_),
                              message != nullptr ? message : sqlite3_errmsg(db_));
  sqlite3_free(message);
  return std::unexpected(std::move(error));
}

Result<void> Connection::query_each(std::string_view sql, Params params,
                                    const std::function<Result<void>(const Row&)>& on_row) {
  LUMETRA_TRY(Statement statement, prepare(sql));
  LUMETRA_TRY_VOID(statement.bind(params));
  while (true) {
    LUMETRA_TRY(bool has_row, statement.step());
    if (!has_row) return {};
    // Runs between two steps, while the statement is still open; the decoder given to query_all is
    // called from here too.
    LUMETRA_TRY_VOID(on_row(statement.row()));
  }
}

Result<std::int64_t> Connection::query_int64(std::string_view sql, Params params) {
  return query_one(sql, params, [](const Row& row) { return row.int64(0); });
}

bool Connection::in_transaction() const {
  // SQLite turns autocommit off at BEGIN and on again at the end of the transaction, even when an
  // error made it roll back by itself, so no flag of our own could drift from it.
  return sqlite3_get_autocommit(db_) == 0;
}

Result<void> Connection::ping() {
  LUMETRA_TRY(std::int64_t one, query_int64("SELECT 1"));
  (void)one;
  return {};
}

}  // namespace lumetra::db
