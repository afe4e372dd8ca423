/*
 * Builds the layer's errors and sorts SQLite failures into classes by result code, answering false
 * for every other error kind.
 */
#include "infrastructure/db/error.h"

#include <sqlite3.h>

#include <utility>

namespace lumetra::db {

Error Error::sqlite(int code, const char* message) {
  return Error{ErrorKind::Sqlite, code,
               message != nullptr ? std::string(message) : std::string(sqlite3_errstr(code))};
}

Error Error::of(ErrorKind kind, std::string message) {
  return Error{kind, 0, std::move(message)};
}

bool Error::is_constraint() const {
  // The low byte is the primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff gives 19,
  // SQLITE_CONSTRAINT.
  return kind == ErrorKind::Sqlite && (code & 0xff) == SQLITE_CONSTRAINT;
}

bool Error::is_unique_violation() const {
  return kind == ErrorKind::Sqlite &&
         (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY);
}

bool Error::is_busy() const {
  return kind == ErrorKind::Sqlite &&
         ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED);
}

}  // namespace lumetra::db
