#pragma once
// Copies of the live database in the folder `backup` under the data root,
// taken while the program keeps running: written under a temporary name,
// proven readable, renamed to "app-<unix seconds>.db", and rotated so that the
// newest copies stay. Backups hold every PIN hash and camera address, so the
// folder and the files are private to the account that runs the program.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "infrastructure/db/pool.h"

namespace lumetra::application {

inline constexpr const char* BACKUP_FOLDER = "backup";
inline constexpr std::size_t BACKUPS_KEPT = 7;

// Whether a folder entry counts as a backup: its name's extension (the text
// after the last dot, none when the only dot starts the name) is exactly "db".
bool is_backup_file(std::string_view file_name);

// Deletes the entries that is_backup_file accepts, smallest names first (byte
// order), until `keep` are left. The first failed deletion ends the rotation.
std::expected<void, std::string> rotate_backups(const std::filesystem::path& folder,
                                                std::size_t keep);

// Writes the backup stamped `unix_seconds`, rotates, records the audit event
// for `actor` and returns the new file's path as text. Fails with the backup
// text, or the storage text when only the audit record failed (the backup
// then stays). A temporary copy left by a failure is never removed.
std::expected<std::string, std::string> create_database_backup(
    const db::Pool& pool, const std::filesystem::path& data_root, std::string_view actor,
    std::int64_t unix_seconds);

// The same, stamped with the current time.
std::expected<std::string, std::string> create_database_backup(
    const db::Pool& pool, const std::filesystem::path& data_root, std::string_view actor);

}  // namespace lumetra::application
