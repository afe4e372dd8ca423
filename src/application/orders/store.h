#pragma once
// Storing imported orders and looking them up. An import replaces, in one
// transaction, every order of the file with its product lines; orders whose
// tracking codes are not in the file stay as they are.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "application/orders/columns.h"
#include "infrastructure/db/pool.h"
#include "records/results.h"

namespace lumetra::application {

inline constexpr std::string_view ORDER_IMPORT_PREFIX = "Không đọc được file đơn hàng: ";

// Reads and maps the file and stores its orders, as the rows come, in one
// transaction, every order stamped with the time of the run. Every failure is the prefix followed
// by the reader's, the mapping's or the database's description; a failure leaves the tables as they
// were.
std::expected<records::OrderImportResult, std::string> import_order_file(
    const db::Pool& pool, const std::filesystem::path& path);

// Writes parsed orders in one transaction; returns the number of product lines
// inserted, or the database's description of the failure (nothing stored then).
std::expected<std::uint64_t, std::string> store_orders(const db::Pool& pool,
                                                       const ParsedOrders& parsed,
                                                       std::string_view source_file,
                                                       std::string_view imported_at);

// The order of the tracking code (trimmed, Unicode upper case) with its
// product lines in import order; none when no order has it.
db::Result<std::optional<records::MarketplaceOrder>> find_order(const db::Pool& pool,
                                                                std::string_view tracking_code);

}  // namespace lumetra::application
