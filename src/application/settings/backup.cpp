#include "application/settings/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include "application/auth/admin_access.h"
#include "base/core_utils.h"
#include "base/directories.h"
#include "base/utf8.h"
#include "platform/atomic_file.h"
#include "platform/storage_path.h"

namespace lumetra::application {
namespace fs = std::filesystem;

namespace {

constexpr mode_t PRIVATE_FILE_MODE = 0600;

std::unexpected<std::string> failure(std::string_view key) {
  return std::unexpected(std::string(base::user_message_for_code(key)));
}

// Creates the (empty) file the copy is written into, private from its first
// byte on: SQLite would create it with the usual world-readable mode. An empty
// file left by an earlier failure is reused; a non-empty one makes the copy fail.
bool prepare_private_target(const fs::path& path) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, PRIVATE_FILE_MODE);
  if (fd < 0) return false;
  const bool private_mode = ::fchmod(fd, PRIVATE_FILE_MODE) == 0;
  ::close(fd);
  return private_mode;
}

// Opens the copy read-only on a pool of its own and reads the session table,
// so that only a usable database is given a backup name.
bool copy_is_readable(const fs::path& copy) {
  db::ConnectOptions options;
  options.path = copy;
  options.create_if_missing = false;
  options.read_only = true;
  auto pool = db::Pool::open(options);
  if (!pool) return false;
  return pool->query_int64("SELECT count(*) FROM packing_sessions").has_value();
}

}  // namespace

bool is_backup_file(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return file_name.substr(dot + 1) == "db";
}

std::expected<void, std::string> rotate_backups(const fs::path& folder, std::size_t keep) {
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error) return std::unexpected("could not list backup folder");
  std::vector<std::string> names;
  for (; listing != fs::directory_iterator(); listing.increment(error)) {
    std::string name = listing->path().filename().native();
    if (is_backup_file(name)) names.push_back(std::move(name));
  }
  if (error) return std::unexpected("could not list backup folder");
  if (names.size() <= keep) return {};
  // std::string compares its bytes as unsigned characters, a prefix first.
  std::sort(names.begin(), names.end());
  const std::size_t excess = names.size() - keep;
  for (std::size_t i = 0; i < excess; ++i) {
    if (::unlink((folder / names[i]).c_str()) != 0) {
      return std::unexpected("could not delete old backup");
    }
  }
  return {};
}

std::expected<std::string, std::string> create_database_backup(const db::Pool& pool,
                                                               const fs::path& data_root,
                                                               std::string_view actor,
                                                               std::int64_t unix_seconds) {
  const fs::path folder = data_root / BACKUP_FOLDER;
  if (!base::create_private_directories(folder)) return failure("backup");

  const std::string stamp = std::to_string(unix_seconds);
  auto temp_path = platform::resolve_inside_root(folder, folder / ("app-" + stamp + ".db.tmp"));
  auto final_path = platform::resolve_inside_root(folder, folder / ("app-" + stamp + ".db"));
  if (!temp_path || !final_path) return failure("backup");

  if (!prepare_private_target(*temp_path)) return failure("backup");
  // The path is a bound value, never part of the statement text.
  if (!pool.execute("VACUUM INTO ?", {temp_path->native()})) return failure("backup");
  if (!copy_is_readable(*temp_path)) return failure("backup");
  if (!platform::sync_file(*temp_path)) return failure("backup");
  if (!platform::replace_file(*temp_path, *final_path)) return failure("backup");
  if (!rotate_backups(folder, BACKUPS_KEPT)) return failure("backup");

  std::string reply = base::decode_utf8_lossy(final_path->native());
  LUMETRA_TRY_VOID(
      write_admin_audit_event(pool, AdminAuditEvent{.actor = actor,
                                                    .action = "DATABASE_BACKUP_CREATED",
                                                    .entity_type = "database_backup",
                                                    .entity_id = reply}));
  return reply;
}

std::expected<std::string, std::string> create_database_backup(const db::Pool& pool,
                                                               const fs::path& data_root,
                                                               std::string_view actor) {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  return create_database_backup(pool, data_root, actor, now.time_since_epoch().count());
}

}  // namespace lumetra::application
