#pragma once
// The migration texts compiled into the program (generated at build time from
// migrations/*.sql), in ascending version order.

#include <cstdint>
#include <span>
#include <string_view>

namespace lumetra::db::detail {

struct EmbeddedMigration {
  std::int64_t version;
  std::string_view description;
  std::string_view sql;  // byte for byte as in the file
};

// Every embedded migration, lowest version first.
std::span<const EmbeddedMigration> embedded_migration_texts();

}  // namespace lumetra::db::detail
