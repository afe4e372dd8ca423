#pragma once
// The commands `import_orders` (managers and administrators) and `find_order`
// (every role). Both fail with one plain text.

#include <expected>
#include <optional>
#include <string>

#include "records/results.h"
#include "state/app_state.h"

namespace lumetra::commands {

// Imports the order file at `path`; the audit record "ORDERS_IMPORTED" names the file.
std::expected<records::OrderImportResult, std::string> import_orders(const state::AppState& state,
                                                                     const std::string& path);

// The imported order of the tracking code, or none.
std::expected<std::optional<records::MarketplaceOrder>, std::string> find_order(
    const state::AppState& state, const std::string& tracking_code);

}  // namespace lumetra::commands
