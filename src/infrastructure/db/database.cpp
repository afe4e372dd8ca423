/*
 * Builds the database path and its URL, then opens the pool with one set of connection settings; a
 * URL that is refused ends the call before any pool exists.
 */
#include "infrastructure/db/database.h"

#include <algorithm>

namespace lumetra::db {

std::filesystem::path database_path(const std::filesystem::path& data_root) {
  return data_root / "data" / "app.db";
}

std::string connection_url(const std::filesystem::path& database_file) {
  std::string text = database_file.string();
  std::replace(text.begin(), text.end(), '\\', '/');
  return "sqlite://" + text;
}

Result<Pool> open_database(const std::filesystem::path& data_root, PoolOptions options) {
  LUMETRA_TRY(ConnectOptions connect,
              ConnectOptions::from_url(connection_url(database_path(data_root))));
  connect.create_if_missing = true;
  // SQLite keeps this setting per connection and by default leaves foreign keys unenforced.
  connect.foreign_keys = true;
  connect.journal_mode = "WAL";
  connect.synchronous = "NORMAL";
  connect.busy_timeout = std::chrono::seconds(5);
  return Pool::open(std::move(connect), options);
}

}  // namespace lumetra::db
