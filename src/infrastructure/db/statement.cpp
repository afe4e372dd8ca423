/*
 * Binds and runs prepared SQLite statements and reads typed values out of their rows, handing
 * failures back as Result errors. A statement is bound, then stepped, and between steps its
 * columns are read through a Row that borrows the same sqlite3_stmt handle. Readers by name find
 * the index and pass on to the reader by index, which checks the range and the storage class
 * before it fetches a value. Both ways of binding share one routine and differ in whether SQLite
 * copies the texts and blobs.
 */
#include "infrastructure/db/statement.h"

#include <fmt/format.h>

#include <utility>

#include "base/utf8.h"

namespace lumetra::db {

namespace {

Error decode_error(std::string message) {
  return Error::of(ErrorKind::Decode, std::move(message));
}

}  // namespace

// Only used to word error messages; any code outside the four cases, SQLITE_NULL among them, reads
// as NULL.
std::string_view storage_class_name(int storage_class) {
  switch (storage_class) {
    case SQLITE_INTEGER:
      return "INTEGER";
    case SQLITE_FLOAT:
      return "REAL";
    case SQLITE_TEXT:
      return "TEXT";
    case SQLITE_BLOB:
      return "BLOB";
    default:
      return "NULL";
  }
}

int Row::column_count() const {
  return sqlite3_column_count(statement_);
}

std::string_view Row::column_name(int index) const {
  const char* name = sqlite3_column_name(statement_, index);
  return name != nullptr ? std::string_view(name) : std::string_view();
}

// Scans the columns from the left, so the first one wins when two share a name. The scan is
// repeated on each read by name; a loop over many rows can look the index up once and use the
// readers by index.
Result<int> Row::index_of(std::string_view name) const {
  const int count = column_count();
  for (int i = 0; i < count; ++i) {
    if (column_name(i) == name) return i;
  }
  return std::unexpected(decode_error(fmt::format("no column named `{}` in the result row", name)));
}

// SQLite leaves the result of its column functions undefined for an index out of range, so the
// readers pass through here first. With 3 columns, 0 to 2 are accepted while -1 and 3 give a
// decode error.
Result<int> Row::checked_index(int index) const {
  if (index < 0 || index >= column_count()) {
    return std::unexpected(decode_error(
        fmt::format("column index {} is out of range for {} columns", index, column_count())));
  }
  return index;
}

// Has to run before the value is fetched: SQLite's getters convert silently between classes, and
// after a conversion the reported type is no longer defined. The index must already be checked.
// NULL gets a message of its own because it usually means a missing value rather than a wrong
// type.
Result<void> Row::expect_class(int index, int storage_class) const {
  const int actual = sqlite3_column_type(statement_, index);
  if (actual == storage_class) return {};
  if (actual == SQLITE_NULL) {
    return std::unexpected(decode_error(
        fmt::format("column `{}` is NULL where a value is required", column_name(index))));
  }
  return std::unexpected(
      decode_error(fmt::format("column `{}`: expected {}, found {}", column_name(index),
                               storage_class_name(storage_class), storage_class_name(actual))));
}

Result<std::string> Row::text(int index) const {
  LUMETRA_TRY(int i, checked_index(index));
  LUMETRA_TRY_VOID(expect_class(i, SQLITE_TEXT));
  // The text is fetched before its size, since the fetch may convert the value to UTF-8 and the
  // byte count must describe that form. Building the string from the explicit size keeps any
  // embedded zero bytes.
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, i));
  const int size = sqlite3_column_bytes(statement_, i);
  std::string value(data != nullptr ? data : "", static_cast<std::size_t>(size));
  if (!base::is_valid_utf8(value)) {
    return std::unexpected(decode_error(
        fmt::format("column `{}` holds text that is not valid UTF-8", column_name(i))));
  }
  return value;
}

Result<std::int64_t> Row::int64(int index) const {
  LUMETRA_TRY(int i, checked_index(index));
  LUMETRA_TRY_VOID(expect_class(i, SQLITE_INTEGER));
  return static_cast<std::int64_t>(sqlite3_column_int64(statement_, i));
}

// Relies on int64() for the range and class checks, so 2 and -1 read as true, while NULL or the
// text "1" is an error.
Result<bool> Row::boolean(int index) const {
  LUMETRA_TRY(std::int64_t value, int64(index));
  return value != 0;
}

Result<std::optional<std::string>> Row::optional_text(int index) const {
  LUMETRA_TRY(int i, checked_index(index));
  // NULL has to be tested ahead of text(), which rejects it. Any other wrong class still fails
  // there instead of becoming nullopt.
  if (sqlite3_column_type(statement_, i) == SQLITE_NULL) return std::optional<std::string>();
  LUMETRA_TRY(std::string value, text(i));
  return std::optional<std::string>(std::move(value));
}

Result<std::optional<std::int64_t>> Row::optional_int64(int index) const {
  LUMETRA_TRY(int i, checked_index(index));
  if (sqlite3_column_type(statement_, i) == SQLITE_NULL) return std::optional<std::int64_t>();
  LUMETRA_TRY(std::int64_t value, int64(i));
  return std::optional<std::int64_t>(value);
}

Result<Blob> Row::blob(int index) const {
  LUMETRA_TRY(int i, checked_index(index));
  LUMETRA_TRY_VOID(expect_class(i, SQLITE_BLOB));
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, i));
  const int size = sqlite3_column_bytes(statement_, i);
  // SQLite returns a null pointer for a zero-length blob; NULL itself was already refused by the
  // class check.
  if (data == nullptr) return Blob();
  return Blob(data, data + size);
}

Result<std::string> Row::text(std::string_view column) const {
  LUMETRA_TRY(int i, index_of(column));
  return text(i);
}

Result<std::int64_t> Row::int64(std::string_view column) const {
  LUMETRA_TRY(int i, index_of(column));
  return int64(i);
}

Result<bool> Row::boolean(std::string_view column) const {
  LUMETRA_TRY(int i, index_of(column));
  return boolean(i);
}

Result<std::optional<std::string>> Row::optional_text(std::string_view column) const {
  LUMETRA_TRY(int i, index_of(column));
  return optional_text(i);
}

Result<std::optional<std::int64_t>> Row::optional_int64(std::string_view column) const {
  LUMETRA_TRY(int i, index_of(column));
  return optional_int64(i);
}

Result<Blob> Row::blob(std::string_view column) const {
  LUMETRA_TRY(int i, index_of(column));
  return blob(i);
}

// The source gives up its handle, and finalizing the null pointer left behind does nothing, so the
// statement is finalized once.
Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), db_(other.db_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  // Without this test a self-assignment would finalize the very handle it goes on to keep.
  if (this != &other) {
    sqlite3_finalize(statement_);
    statement_ = std::exchange(other.statement_, nullptr);
    db_ = other.db_;
  }
  return *this;
}

Statement::~Statement() {
  sqlite3_finalize(statement_);
}

// Both calls are needed, as sqlite3_reset rewinds but keeps the bound values. The result of
// sqlite3_reset is ignored because it only repeats the error of the last step.
void Statement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

// SQLITE_TRANSIENT makes SQLite take its own copies, so the values in `params` may be gone by the
// time the statement is stepped.
Result<void> Statement::bind(Params params) {
  return bind_values(params, SQLITE_TRANSIENT);
}

Result<void> Statement::run_with(Params params) {
  // SQLITE_STATIC stores bare pointers into the caller's values, which is why binding, running and
  // unbinding all happen within this one call.
  LUMETRA_TRY_VOID(bind_values(params, SQLITE_STATIC));
  auto ran = run_to_end();
  reset();  // the bindings point into `params`
  return ran;
}

Result<void> Statement::bind_values(Params params, sqlite3_destructor_type keep) {
  // SQLite refuses to bind to a statement that has been stepped and not reset.
  reset();
  const auto items = params.items();
  // This is the highest parameter number, not the number of places used: a statement with only ?1
  // and ?3 expects 3 values, and one that uses ?1 twice expects 1.
  const int expected = sqlite3_bind_parameter_count(statement_);
  if (static_cast<int>(items.size()) != expected) {
    return std::unexpected(Error::of(
        ErrorKind::Configuration,
        fmt::format("statement takes {} parameters, {} were given", expected, items.size())));
  }
  for (int i = 0; i < expected; ++i) {
    // SQLite numbers parameters from 1, so item 0 goes to ?1.
    const int position = i + 1;
    const auto& value = items[static_cast<std::size_t>(i)].value();
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value)) {
      rc = sqlite3_bind_null(statement_, position);
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
      rc = sqlite3_bind_int64(statement_, position, *integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
      rc = sqlite3_bind_double(statement_, position, *real);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      rc = sqlite3_bind_text64(statement_, position, text->data(), text->size(), keep, SQLITE_UTF8);
    } else if (const auto* borrowed = std::get_if<Param::Borrowed>(&value)) {
      // An empty view may have no buffer, and a null pointer would bind NULL.
      const char* data = borrowed->text.data() != nullptr ? borrowed->text.data() : "";
      rc =
          sqlite3_bind_text64(statement_, position, data, borrowed->text.size(), keep, SQLITE_UTF8);
    } else if (const auto* bytes = std::get_if<Blob>(&value)) {
      // An empty vector may have no buffer, and a null pointer would bind NULL.
      rc = bytes->empty()
               ? sqlite3_bind_zeroblob64(statement_, position, 0)
               : sqlite3_bind_blob64(statement_, position, bytes->data(), bytes->size(), keep);
    }
    if (rc != SQLITE_OK) return std::unexpected(Error::sqlite(rc, sqlite3_errmsg(db_)));
  }
  return {};
}

Result<bool> Statement::step() {
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The error is read from the connection before the reset below, because these functions describe
  // the most recent call on it. The reset then ends the failed run so that the statement can be
  // bound again.
  Error error = Error::sqlite(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
  sqlite3_reset(statement_);
  return std::unexpected(std::move(error));
}

// Continues from wherever the statement stands, and a failing step leaves the loop with its error.
// It does not reset after the last row; run_with() does that itself.
Result<void> Statement::run_to_end() {
  while (true) {
    LUMETRA_TRY(bool has_row, step());
    if (!has_row) return {};
  }
}

}  // namespace lumetra::db
