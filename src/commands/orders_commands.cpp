/*
 * Imports order files and looks up orders straight from the application state. No Gate is used:
 * each function checks the role itself before it touches the orders.
 */
#include "commands/orders_commands.h"

#include "application/auth/access.h"
#include "application/orders/store.h"
#include "base/expected.h"

namespace lumetra::commands {

std::expected<records::OrderImportResult, std::string> import_orders(const state::AppState& state,
                                                                     const std::string& path) {
  // Comes first so that a refused caller imports nothing; the returned code becomes the audit
  // record's actor.
  LUMETRA_TRY(std::string actor, application::require_role(state, application::MANAGER_ROLES));
  LUMETRA_TRY(auto result, application::import_order_file(state.pool, path));
  // A failure here is the reply even though the import has already run.
  LUMETRA_TRY_VOID(application::write_audit_event(state, {.actor = actor,
                                                          .action = "ORDERS_IMPORTED",
                                                          .entity_type = "orders",
                                                          .entity_id = result.source_file}));
  return result;
}

std::expected<std::optional<records::MarketplaceOrder>, std::string> find_order(
    const state::AppState& state, const std::string& tracking_code) {
  // Only the check matters here, so the employee code is not kept.
  LUMETRA_TRY_VOID(application::require_role(state, application::ALL_ROLES));
  auto order = application::find_order(state.pool, tracking_code);
  // Only a failed lookup ends here; a code without an order is a success holding an empty
  // optional.
  if (!order) return std::unexpected(std::string(application::STORAGE_FAILURE_TEXT));
  return std::move(*order);
}

}  // namespace lumetra::commands
