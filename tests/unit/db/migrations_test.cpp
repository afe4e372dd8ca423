// The embedded migrations are frozen: their checksums live in every database's
// ledger, so any edit of a migration file must fail here first.

#include "infrastructure/db/migrations.h"

#include <gtest/gtest.h>

#include <string>

#include "infrastructure/db/checksum_repair.h"
#include "support/temp_dir.h"

namespace lumetra::db {
namespace {

std::string hex(const Checksum& digest) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string text;
  for (auto byte : digest) {
    text += DIGITS[byte >> 4];
    text += DIGITS[byte & 0xf];
  }
  return text;
}

TEST(EmbeddedMigrations, AreFrozen) {
  struct Pinned {
    std::int64_t version;
    const char* description;
    const char* sha384;
  };
  const Pinned pinned[] = {
      {1, "init",
       "fef5d76ead50a67a652af0984538838261c343970669e98f8835bed2f44c5a6edd859de21fd644473d054dbef"
       "f667377"},
      {2, "task6 recording constraints",
       "53d88fbe6f8eb596d1c1e539b5f53bcdb0a3e0fdbb27995dbad63b9ad6f1dd0faefb6f9d2f9462042193d1eb"
       "ff13164a"},
      {3, "marketplace orders",
       "b4e9fa58e344dd435bc0f74aa75dce86b182e9f676946c36b571c7d1a8c17067e44bafb235723e91ce3ddc49"
       "f8eb9de1"},
  };
  const auto migrations = embedded_migrations();
  ASSERT_EQ(migrations.size(), std::size(pinned));
  for (std::size_t i = 0; i < migrations.size(); ++i) {
    SCOPED_TRACE(pinned[i].version);
    EXPECT_EQ(migrations[i].version, pinned[i].version);
    EXPECT_EQ(migrations[i].description, pinned[i].description);
    EXPECT_EQ(hex(migrations[i].checksum), pinned[i].sha384);
    EXPECT_EQ(migrations[i].checksum, sha384(migrations[i].sql));
    EXPECT_TRUE(migrations[i].sql.ends_with('\n'));
  }
}

TEST(EmbeddedMigrations, MatchTheFilesByteForByte) {
  // The embedded text is the file, not a re-encoding of it.
  EXPECT_EQ(embedded_migrations()[2].sql.substr(0, 99),
            "-- Orders imported from a marketplace export so a scanned label can show what should "
            "be in the box.");
}

TEST(EmbeddedMigrations, EarlierMigrationOneChecksumIsThatOfTheKeptText) {
  const std::string earlier =
      testing::read_file(std::string(LUMETRA_FIXTURES_DIR) + "/db/earlier_migration_1.sql");
  ASSERT_FALSE(earlier.empty());
  EXPECT_EQ(sha384(earlier), EARLIER_MIGRATION_1_CHECKSUM);
  EXPECT_NE(EARLIER_MIGRATION_1_CHECKSUM, embedded_migrations()[0].checksum);
}

TEST(EmbeddedMigrations, Sha384OfKnownText) {
  EXPECT_EQ(hex(sha384("abc")),
            "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baec"
            "a134c825a7");
}

TEST(RepairCheckLists, NameTheObjectsOfEachVersion) {
  auto names = [](std::int64_t version) {
    std::string text;
    for (const auto& object : repair_check_list(version)) {
      text += std::string(object.kind) + ":" + std::string(object.name) + " ";
    }
    return text;
  };
  EXPECT_EQ(names(1),
            "table:employees table:packing_sessions table:processing_jobs table:audit_events "
            "index:ix_sessions_tracking index:ix_jobs_status_attempts ");
  EXPECT_EQ(names(2), "index:ux_sessions_one_active_workstation index:ix_jobs_status_attempts ");
  EXPECT_EQ(names(3),
            "table:marketplace_orders table:marketplace_order_items "
            "index:ix_marketplace_orders_order_code index:ix_marketplace_order_items_tracking ");
  EXPECT_EQ(names(4), "");
}

}  // namespace
}  // namespace lumetra::db
