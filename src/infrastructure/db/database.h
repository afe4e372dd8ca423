#pragma once
// Opening the program's database `app.db` under the data root. Start-up calls
// open_database, then migrate_database (migrations.h); the pool it returns is
// shared by the whole program for the life of the process.

#include <filesystem>
#include <string>

#include "infrastructure/db/error.h"
#include "infrastructure/db/pool.h"

namespace lumetra::db {

// <data root>/data/app.db
std::filesystem::path database_path(const std::filesystem::path& data_root);
// "sqlite://" followed by the file's path with every backslash turned into a forward slash.
std::string connection_url(const std::filesystem::path& database_file);
// Opens the pool on <data root>/data/app.db (the folder must exist; the file is created when
// missing) with WAL, synchronous NORMAL, foreign keys and a 5 s busy timeout on every
// connection. `options` are the program's pool limits unless a test injects others.
Result<Pool> open_database(const std::filesystem::path& data_root, PoolOptions options = {});

}  // namespace lumetra::db
