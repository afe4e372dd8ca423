#pragma once
// The commands `import_orders` (managers and administrators) and `find_order`
// (every role). Both fail with one plain text.

#include <expected>
#include <optional>
#include <string>

#include "commands/command.h"
#include "records/results.h"

namespace lumetra::commands {

namespace body {
std::expected<records::OrderImportResult, std::string> import_orders(const Caller& caller,
                                                                     const std::string& path);
std::expected<std::optional<records::MarketplaceOrder>, std::string> find_order(
    const Caller& caller, const std::string& tracking_code);
}  // namespace body

// Imports the order file at the path; the audit record "ORDERS_IMPORTED" names the file.
inline constexpr Command import_orders{"import_orders", CommandThread::Task, MANAGERS,
                                       &body::import_orders};
// The imported order of the tracking code, or none.
inline constexpr Command find_order{"find_order", CommandThread::Task, EVERY_ROLE,
                                    &body::find_order};

CommandTable order_commands();

}  // namespace lumetra::commands
